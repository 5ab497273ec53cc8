// orxsfw-stats: sends one statistics file as one event to the event hub
// and leaves a JSON result file for its caller.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "uploader/cmd/orxsfw-stats/channel.h"
#include "uploader/cmd/orxsfw-stats/flags.h"
#include "uploader/internal/azure/eventhub.h"
#include "uploader/internal/azure/keyvault.h"
#include "uploader/internal/statistics/statistics.h"
#include "uploader/internal/utils/utils.h"

namespace {

using orxsfw::utils::BoolText;
using orxsfw::utils::LogErrExit;
using orxsfw::utils::LogMsg;

const char kVersion[] = "0.0.6";

void checkMandatoryArgs(const orxsfw::FlagSet& flags, const std::vector<std::string>& mandatoryFlags) {
  for (const std::string& name : mandatoryFlags)
    if (!flags.IsSet(name)) LogErrExit(1, "mandatory argument missing: %s", name.c_str());
}

// The content task: the file's bytes, compressed first when asked.
void ContentTask(orxsfw::statistics::StatsFile* sf, orxsfw::Channel<std::vector<uint8_t>>* ch) {
  if (auto f = sf->GetContent()) {
    LogErrExit(3, "failed to get file content [filepath:%s, compressed:%s] (%s)\n", sf->PathRaw.c_str(),
               BoolText(sf->Compressed), f->c_str());
  }
  ch->Send(std::move(sf->Content));
}

}  // namespace

int main(int argc, char** argv) {
  std::string inputfile, outputfile, logfile, env;
  bool clean = true, compression = true, verbose = false, version = false;
  orxsfw::FlagSet flags;
  flags.String("inputfile", "", "file to send to Azure Event Hub", &inputfile);
  flags.String("outputfile", "", "json file path with execution output", &outputfile);
  flags.String("log", "", "log file path", &logfile);
  flags.Bool("clean", true, "clean up input files when sending operation is completed", &clean);
  flags.Bool("compression", true, "apply gzip compression on input file before sending it to Azure Event Hub",
             &compression);
  flags.Bool("verbose", false, "enable verbose logging", &verbose);
  flags.Bool("version", false, "display program version and exit", &version);
  flags.String("env", "prod",
               "Azure target environment (default value: 'prod', available values: ['prod'|'dev'|'FWdev'])", &env);

  std::string prog = argc > 0 ? argv[0] : "orxsfw-stats";
  std::string complaint;
  switch (flags.Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), &complaint)) {
    case orxsfw::FlagSet::Result::kHelp:
      fputs(flags.Usage(prog).c_str(), stderr);
      return 0;
    case orxsfw::FlagSet::Result::kError:
      fprintf(stderr, "%s\n%s", complaint.c_str(), flags.Usage(prog).c_str());
      return 2;
    case orxsfw::FlagSet::Result::kOk:
      break;
  }
  if (version) {
    printf("%s\n", kVersion);
    return 0;
  }
  // Before the second task exists: this changes the environment.
  orxsfw::azure::SilenceTraces();
  if (!logfile.empty()) orxsfw::utils::LogInit(logfile);
  checkMandatoryArgs(flags, {"inputfile", "outputfile"});
  orxsfw::utils::OutputFilePath = outputfile;

  LogMsg("Started orxsfw-stats");
  LogMsg("version: %s", kVersion);
  LogMsg("inputfile: %s", inputfile.c_str());
  LogMsg("outputfile: %s", outputfile.c_str());
  LogMsg("cleanup: %s", BoolText(clean));
  LogMsg("compression: %s", BoolText(compression));

  orxsfw::Channel<std::vector<uint8_t>> channel;
  orxsfw::statistics::StatsFile sf;
  sf.PathRaw = inputfile;
  sf.Compressed = compression;
  std::thread content(ContentTask, &sf, &channel);

  orxsfw::azure::AzEHClient client;
  client.Conn = orxsfw::azure::GetKVSecret(env);
  orxsfw::azure::HubResult hub = client.GetHub();
  if (hub.err) LogErrExit(4, "failed to get hub (%s)\n", hub.err->c_str());

  std::vector<uint8_t> message = channel.Receive();
  content.join();
  if (verbose && message.size() > 50) {
    // The bytes as they are (a gzip member holds zeros): not through printf.
    std::string shown(message.begin() + 1, message.begin() + 50);
    orxsfw::utils::LogLine("Sending msg: \"" + shown + "\" (length = " + std::to_string(message.size()) + ")\n");
  }
  if (auto f = client.SendMsg(hub.ctx, message)) LogErrExit(5, "failed to send message (%s)\n", f->c_str());
  LogMsg("Message sent successfully (compress=%s)\n", BoolText(sf.Compressed));

  if (clean) {
    if (auto f = sf.Cleanup()) LogErrExit(7, "failed to clean up files (%s)\n", f->c_str());
  }
  orxsfw::utils::WriteOutputFile(orxsfw::utils::OutputFilePath, 0, "OK");
  LogMsg("Execution successful!");
  return 0;
}
