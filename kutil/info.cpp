// -info and -size: reports on Keldra files from the header summary and the
// layout the library gives.
#include <stdio.h>
#include <string.h>

#include <string>

#include "keldra/k5.h"
#include "kelmo/fixfield.h"
#include "kelmo/message.h"
#include "kutil/internal/commands.h"
#include "kutil/internal/describe.h"
#include "kutil/internal/driver.h"
#include "kutil/internal/rawread.h"

namespace kutil {

namespace {

struct InfoOptions : OptionSink {
  bool keys = false, pause = false, extended = false;
  void option(char c, const char *) override {
    if (c == 'k') keys = true;
    else if (c == 'p') pause = true;
    else if (c == 'x') extended = true;
    else if (c == 'q') run().quiet = true;
  }
};

// A catalog text with its arguments on standard output.
template <typename... Args>
void out(int number, const char *builtin, const Args &...args) {
  print_message(stdout, number, builtin, args...);
}

// Adds a size to the 15-digit decimal sum.
void add_size(char *sum, long size) {
  char digits[32];
  snprintf(digits, sizeof digits, "%015ld", size < 0 ? 0L : size);
  Aadd_strings(sum, digits, 15);
}

void print_segments(const K5Handle *h, const char *path, char *sum) {
  struct {
    int kind;
    int64_t highest;
    const int32_t *sizes;
  } const kinds[] = {{K_SEGMENT_DATA, h->max_data_segment, h->data_segment_sizes},
                     {K_SEGMENT_INDEX, h->max_index_segment, h->index_segment_sizes}};
  for (const auto &k : kinds) {
    for (int64_t n = 0; k.sizes && n <= k.highest; ++n) {
      long size = k.sizes[n];
      out(953, "file size:           %1", padded(size, 10).c_str());
      const char *name = ki_segment_name(path, k.kind, static_cast<int>(n));
      printf(" (%s)\n", name ? name : "");
      add_size(sum, size);
    }
  }
}

void report(const std::string &name, const InfoOptions &opt) {
  KHeaderSummary s;
  if (!read_header_summary(name.c_str(), s)) {
    fflush(stdout);
    ki_error(name.c_str());
    return;
  }
  void *handle = k5_open(name.c_str(), kOpenRead, kOpenParams);
  if (!handle) {
    fflush(stdout);
    ki_error(name.c_str());
    return;
  }
  const K5Handle *h = static_cast<const K5Handle *>(handle);
  RecordSizes sizes;
  Storage storage;
  info_record_sizes(handle, sizes);
  info_storage(handle, storage);

  printf("%s", name.c_str());
  std::string comment;
  if (info_comment(handle, comment) && !comment.empty()) printf("  (%s)", comment.c_str());
  out(950, "  [keldra version %1]", static_cast<int>(s.version));
  out(951, "\n\n# of records:          %1\n", padded(s.records, 8).c_str());

  if (s.version == 5) {
    char total[16], deleted[16], abandoned[16];
    snprintf(total, sizeof total, "%8lu", static_cast<unsigned long>(s.deleted) + s.abandoned);
    snprintf(deleted, sizeof deleted, "%lu", static_cast<unsigned long>(s.deleted));
    snprintf(abandoned, sizeof abandoned, "%lu", static_cast<unsigned long>(s.abandoned));
    omsg(1776, "# of deleted records:  %1 (%2+%3)\n", 3, total, deleted, abandoned);
  } else {
    out(952, "# of deleted records:  %1\n", padded(s.deleted, 8).c_str());
  }

  if (s.version <= 3) {
    out(953, "file size:           %1", padded(s.file_size, 10).c_str());
    printf("\n");
  } else {
    char sum[16];
    memset(sum, '0', 15);
    sum[15] = '\0';
    print_segments(h, name.c_str(), sum);
    for (int i = 0; i < 14 && sum[i] == '0'; ++i) sum[i] = ' ';
    out(1325, "total file size:%1\n", sum);
    out(1265, "segment size:        %1\n", padded(s.segment_size, 10).c_str());
  }

  if (sizes.min < sizes.max) {
    char lo[16], hi[16];
    snprintf(lo, sizeof lo, "%9u", sizes.min);
    snprintf(hi, sizeof hi, "%u", sizes.max);
    omsg(954, "record size (min/max):%1/%2", 2, lo, hi);
  } else {
    out(955, "record size:         %1", padded(sizes.max, 10).c_str());
  }
  if (storage.compress) {
    char factor[24] = "";
    if (storage.compress != 1) snprintf(factor, sizeof factor, " (%u%%)", storage.compress);
    out(1100, " compressed%1", factor);
  }
  if (storage.encrypt) printf(" encrypted");
  printf("\n");
  out(956, "# of keys:             %1\n", padded(sizes.keys, 8).c_str());

  const int nkeys = static_cast<int>(sizes.keys);
  if (opt.extended) {
    out(957, "key size:               ");
    for (int i = 0; i < nkeys; ++i) {
      KeyDesc k;
      info_key(handle, i, k);
      if (k.segments >= 2) printf("%4d:%02d", static_cast<int>(k.total_size()), k.segments);
      else printf("%7d", static_cast<int>(k.total_size()));
    }
    out(958, "\nkey offset:             ");
    for (int i = 0; i < nkeys; ++i) {
      KeyDesc k;
      info_key(handle, i, k);
      printf("%7d", static_cast<int>(k.first_offset()));
    }
    out(959, "\nduplicates okay:        ");
    for (int i = 0; i < nkeys; ++i) {
      KeyDesc k;
      info_key(handle, i, k);
      printf("%7s", k.duplicates ? "Y" : "N");
    }
    printf("\n\n");
    const long block = static_cast<long>(s.block_factor) * 512;
    out(960, "block size:            %1\n", padded(block, 8).c_str());
    out(961, "blocks per granule:    %1\n", padded(storage.per_extension, 8).c_str());
    if (s.version == 2) {
      out(962, "tree height:           %1\n", padded(s.v2_height, 8).c_str());
    } else {
      int largest = 0, smallest = 9999, sum = 0;
      for (int i = 0; i < nkeys && h->keys; ++i) {
        int height = h->keys[i].height;
        largest = height > largest ? height : largest;
        smallest = height < smallest ? height : smallest;
        sum += height;
      }
      int mean10 = nkeys ? sum * 10 / nkeys : 0;
      out(963, "tree height:           %1/%2/%3.%4\n", padded(largest, 8).c_str(), smallest, mean10 / 10, mean10 % 10);
    }
    out(964, "# of nodes:          %1\n", padded(s.nodes, 10).c_str());
    out(965, "# of deleted nodes:  %1\n", padded(s.free_nodes, 10).c_str());
    unsigned long per_node = static_cast<unsigned long>(block - (s.version > 2 ? 3 : 2));
    unsigned long total = static_cast<unsigned long>(s.nodes) * per_node;
    out(966, "total node space:    %1\n", padded(static_cast<long long>(total), 10).c_str());
    double share = total ? static_cast<float>(s.node_space) / static_cast<float>(total) * 100 : 0.0;
    char used[32];
    snprintf(used, sizeof used, "%.2f", share);
    out(967, "node space used:     %1 (%2%%)\n", padded(static_cast<long long>(s.node_space), 10).c_str(), used);
  }
  out(968, "user count:            %1\n", padded(s.users, 8).c_str());

  if (opt.keys) {
    out(1268, "\nKey  Dups    Seg-1     Seg-2     Seg-3     Seg-4     Seg-5     Seg-6");
    out(1269, "\n            (sz/of)   (sz/of)   (sz/of)   (sz/of)   (sz/of)   (sz/of)\n\n");
    for (int i = 0; i < nkeys; ++i) {
      KeyDesc k;
      info_key(handle, i, k);
      printf("%3d    %s    ", i, k.duplicates ? "Y" : "N");
      for (int j = 0; j < k.segments; ++j) {
        char seg[32];
        snprintf(seg, sizeof seg, "%u/%u", k.size[j], k.offset[j]);
        printf("%-10s", seg);
      }
      printf("\n");
    }
  }
  k5_close(handle);
}

}  // namespace

void cmd_info(int argc, char **argv) {
  InfoOptions opt;
  int first = parse_options(argc, argv, "kpxq", "", opt);
  FileList files(argc, argv, first, 100);
  std::string name;
  bool first_file = true;
  while (files.next(name)) {
    if (!first_file) {
      printf("\n");
      if (opt.pause) {
        out(949, "Next file = %1: ", name.c_str());
        wait_for_line();
        printf("\n");
      }
    }
    first_file = false;
    report(name, opt);
    fflush(stdout);
  }
}

namespace {

struct SizeOptions : OptionSink {
  bool not_keldra = false;
  void option(char c, const char *) override {
    if (c == 'n') not_keldra = true;
    else if (c == 'q') run().quiet = true;
  }
};

}  // namespace

void cmd_size(int argc, char **argv) {
  SizeOptions opt;
  int first = parse_options(argc, argv, "nq", "", opt);
  FileList files(argc, argv, first, 80);
  out(1104, "File                               size   # recs  # empty   %% used\n\n");
  std::string name;
  while (files.next(name)) {
    KHeaderSummary s;
    if (!read_header_summary(name.c_str(), s)) {
      if (opt.not_keldra) out(1462, "%1: not a Keldra file\n", name.c_str());
      continue;
    }
    long records = static_cast<long>(s.records);
    long empty = static_cast<long>(s.deleted) + (s.version == 2 ? static_cast<long>(s.v2_empty) : 0);
    printf("%-30s%9ld%9ld%9ld", name.c_str(), static_cast<long>(s.file_size), records, empty);
    printf("%8ld%%\n", empty == 0 ? 100L : records * 100 / (empty + records));
  }
}

}  // namespace kutil
