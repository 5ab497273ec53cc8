// The command line: dashes, values, booleans, the stop at a non-flag, help
// and complaints.
#include "uploader/cmd/orxsfw-stats/flags.h"

#include <gtest/gtest.h>

namespace orxsfw {
namespace {

struct Values {
  std::string input, env;
  bool clean = false, verbose = false;
};

void Define(FlagSet& fs, Values& v) {
  fs.String("inputfile", "", "file to send", &v.input);
  fs.Bool("clean", true, "clean up", &v.clean);
  fs.Bool("verbose", false, "enable verbose logging", &v.verbose);
  fs.String("env", "prod", "target environment", &v.env);
}

TEST(FlagSet, ParsesTheFormsOfTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string input, env;
    bool clean, verbose;
    bool input_set;
  };
  const Case kCases[] = {
      {{}, "", "prod", true, false, false},
      {{"-inputfile", "a"}, "a", "prod", true, false, true},
      {{"--inputfile=a=b"}, "a=b", "prod", true, false, true},
      {{"-inputfile="}, "", "prod", true, false, true},  // empty but set
      {{"-inputfile", "-env"}, "-env", "prod", true, false, true},  // a value may start with a dash
      {{"-clean=false", "-verbose"}, "", "prod", false, true, false},
      {{"--clean=0", "-verbose=T"}, "", "prod", false, true, false},
      {{"-clean=FALSE", "-clean"}, "", "prod", true, false, false},  // the last one counts
      // "false" after a boolean is no value: it ends the flags.
      {{"-clean", "false", "-env", "dev"}, "", "prod", true, false, false},
      {{"x", "-env", "dev"}, "", "prod", true, false, false},
      {{"-env", "dev", "--", "-nosuch"}, "", "dev", true, false, false},
      {{"-env=FWdev", "-", "-nosuch"}, "", "FWdev", true, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    FlagSet fs;
    Values v;
    Define(fs, v);
    std::string complaint;
    ASSERT_EQ(fs.Parse(c.args, &complaint), FlagSet::Result::kOk) << complaint;
    EXPECT_EQ(v.input, c.input);
    EXPECT_EQ(v.env, c.env);
    EXPECT_EQ(v.clean, c.clean);
    EXPECT_EQ(v.verbose, c.verbose);
    EXPECT_EQ(fs.IsSet("inputfile"), c.input_set);
  }
}

TEST(FlagSet, HelpAndComplaints) {
  struct Case {
    std::vector<std::string> args;
    FlagSet::Result result;
    std::string complaint;
  };
  const Case kCases[] = {
      {{"-h"}, FlagSet::Result::kHelp, ""},
      {{"--help", "-nosuch"}, FlagSet::Result::kHelp, ""},
      {{"-env", "dev", "-help"}, FlagSet::Result::kHelp, ""},
      {{"-nosuch"}, FlagSet::Result::kError, "flag provided but not defined: -nosuch"},
      {{"--nosuch=1"}, FlagSet::Result::kError, "flag provided but not defined: -nosuch"},
      {{"-clean=maybe"}, FlagSet::Result::kError, "invalid boolean value \"maybe\" for -clean: parse error"},
      {{"-clean="}, FlagSet::Result::kError, "invalid boolean value \"\" for -clean: parse error"},
      {{"-env"}, FlagSet::Result::kError, "flag needs an argument: -env"},
      {{"---env"}, FlagSet::Result::kError, "bad flag syntax: ---env"},
      {{"-=x"}, FlagSet::Result::kError, "bad flag syntax: -=x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    FlagSet fs;
    Values v;
    Define(fs, v);
    std::string complaint;
    EXPECT_EQ(fs.Parse(c.args, &complaint), c.result);
    EXPECT_EQ(complaint, c.complaint);
  }
}

TEST(FlagSet, UsageListsEveryFlagWithHelpAndDefault) {
  FlagSet fs;
  Values v;
  Define(fs, v);
  EXPECT_EQ(fs.Usage("prog"),
            "Usage of prog:\n"
            "  -inputfile string\n    \tfile to send (default \"\")\n"
            "  -clean\n    \tclean up (default true)\n"
            "  -verbose\n    \tenable verbose logging (default false)\n"
            "  -env string\n    \ttarget environment (default \"prod\")\n");
}

TEST(ParseBool, AcceptsTheTwelveForms) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    bool b = false;
    EXPECT_TRUE(ParseBool(t, &b)) << t;
    EXPECT_TRUE(b) << t;
  }
  for (const char* t : {"0", "f", "F", "FALSE", "false", "False"}) {
    bool b = true;
    EXPECT_TRUE(ParseBool(t, &b)) << t;
    EXPECT_FALSE(b) << t;
  }
  for (const char* t : {"", "yes", "tRUE", "2", " true"}) {
    bool b = false;
    EXPECT_FALSE(ParseBool(t, &b)) << t;
  }
}

}  // namespace
}  // namespace orxsfw
