// SPDX-License-Identifier: LGPL-2.1-or-later
// The player's options have one table: --help, the parser and the usage
// errors come from it, and the man page's OPTIONS and the architecture's
// table of the command line list exactly its options. So have
// vorsel-compose's and its MIDI commands': their man page and --help name
// exactly theirs.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "frontends/command_line.h"
#include "options/option_parser.h"
#include "tools/compose/command_options.h"
#include "tools/midi/midi_cli.h"

namespace vorsel {
namespace {

std::string readSource(const std::string& path) {
  std::ifstream in(std::string(VORSEL_SOURCE_DIR) + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> tableNames() {
  std::set<std::string> names;
  for (const options::Option* option : playerOptionTable()) names.insert(std::string(option->name));
  return names;
}

// The options a piece of text names: "--word" or "-w" (one letter) after a
// blank, a quote, a bracket, a bar or a comma (the man page's "\-\-word"
// read so).
std::set<std::string> namedOptions(std::string text) {
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  std::set<std::string> names;
  const std::regex option(R"((^|[\s`"(\[|,])(--[a-z][a-z-]*|-[a-z](?![a-z-])))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
    names.insert((*it)[2].str());
  return names;
}

TEST(OptionTable, TheManPagesOptionsAreTheTablesOptions) {
  const std::string page = readSource("data/vorsel.1");
  const size_t start = page.find("\n.SH OPTIONS\n");
  ASSERT_NE(start, std::string::npos);
  const size_t end = page.find("\n.SH ", start + 1);
  EXPECT_EQ(namedOptions(page.substr(start, end - start)), tableNames());
}

TEST(OptionTable, TheArchitecturesCommandLineTableListsTheTablesOptions) {
  const std::string doc = readSource("docs/ARCHITECTURE.md");
  const size_t start = doc.find("| option | value | meaning |");
  ASSERT_NE(start, std::string::npos);
  const size_t end = doc.find("\n\n", start);
  // The first column of each row.
  std::string first_columns;
  std::istringstream rows(doc.substr(start, end - start));
  for (std::string row; std::getline(rows, row);) first_columns += row.substr(0, row.find('|', 1)) + "\n";
  EXPECT_EQ(namedOptions(first_columns), tableNames());
}

TEST(OptionTable, HelpHasALineForEveryOptionOrNamesItOnAnothersLine) {
  EXPECT_EQ(namedOptions(usageText()), tableNames());
  // The value's name is where the help says it.
  EXPECT_NE(std::string(usageText()).find("\n  --seconds S         headless: "), std::string::npos);
  EXPECT_NE(std::string(usageText()).find("\n  --help, -h, --version  this text"), std::string::npos);
}

std::set<std::string> composeTableNames() {
  std::set<std::string> names;
  for (const options::Option* option : compose::composeOptionTable()) names.insert(std::string(option->name));
  for (const options::Option* option : midi::midiOptionTable()) names.insert(std::string(option->name));
  return names;
}

TEST(OptionTable, TheComposeManPagesOptionsAreItsTablesOptions) {
  const std::string page = readSource("data/vorsel-compose.1");
  const size_t start = page.find("\n.SH OPTIONS\n");
  ASSERT_NE(start, std::string::npos);
  const size_t end = page.find("\n.SH ", start + 1);
  EXPECT_EQ(namedOptions(page.substr(start, end - start)), composeTableNames());
}

TEST(OptionTable, TheComposeHelpNamesEveryOptionOfItsTables) {
  EXPECT_EQ(namedOptions(compose::composeUsage(midi::kMidiUsage)), composeTableNames());
}

// vorsel-compose's reading of its words, as it always has: any word
// beginning with '-' is an option, one that acts at once acts where it is
// met, and a reason is said only where the usage alone would not say it.
TEST(OptionParser, VorselComposeReadsItsWordsAsItAlwaysHas) {
  using AtOnce = compose::ComposeRequest::AtOnce;
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string error, input, output;
    AtOnce at_once = AtOnce::kNone;
  };
  const Case cases[] = {
      {{"a.vsc", "-o", "b.vsl"}, true, "", "a.vsc", "b.vsl", AtOnce::kNone},
      {{"-o", "b.vsl", "--decompile", "A.VSL"}, true, "", "A.VSL", "b.vsl", AtOnce::kNone},
      {{"a.vsc", "-o", "b.vsl", "-o", "c.vsl"}, false, "-o is given twice; give one output", "", "", AtOnce::kNone},
      {{"a.vsc", "-o"}, false, "", "", "", AtOnce::kNone},
      {{"a.vsc", "b.vsc"}, false, "", "", "", AtOnce::kNone},
      {{}, false, "", "", "", AtOnce::kNone},
      {{"a.vsc", "--bogus"}, false, "", "", "", AtOnce::kNone},
      {{"a.vsc", "-o=b.vsl"}, false, "", "", "", AtOnce::kNone},
      {{"--", "a.vsc"}, false, "", "", "", AtOnce::kNone},
      {{"a.vsc", "--patches", "--bogus"}, true, "", "a.vsc", "", AtOnce::kPatches},
      {{"--version", "x", "y"}, true, "", "", "", AtOnce::kVersion},
      {{"x", "y", "--help"}, false, "", "", "", AtOnce::kNone},
      {{"x", "-h"}, true, "", "x", "", AtOnce::kHelp},
  };
  for (const Case& c : cases) {
    compose::ComposeRequest r;
    std::string error = "unset";
    EXPECT_EQ(compose::readComposeCommand(c.args, r, error), c.ok) << ::testing::PrintToString(c.args);
    EXPECT_EQ(error, c.error) << ::testing::PrintToString(c.args);
    if (c.ok) {
      EXPECT_EQ(r.at_once, c.at_once) << ::testing::PrintToString(c.args);
      EXPECT_EQ(r.input, c.input) << ::testing::PrintToString(c.args);
      EXPECT_EQ(r.output, c.output) << ::testing::PrintToString(c.args);
    }
  }
  compose::ComposeRequest flags;
  std::string error;
  ASSERT_TRUE(compose::readComposeCommand({"--timeline", "s.vsc"}, flags, error));
  EXPECT_TRUE(flags.timeline && !flags.decompile);
}

// The small parser the command lines share.
TEST(OptionParser, ReadsValuesInlineOrAsTheNextWordAndKeepsPlainWordsInOrder) {
  const options::Option rate{"--rate", "N", "a rate"}, quiet{"--quiet", "", "no output"}, help{"-h", "", ""};
  const std::vector<const options::Option*> list = {&rate, &quiet, &help};
  struct Case {
    std::vector<std::string> args;
    options::Spelling spelling;
    bool ok;
    std::string seen, words, error;
  };
  const Case cases[] = {
      {{"a", "--rate", "5", "b", "--quiet", "--rate=6", "--", "--quiet"}, {}, true, "--rate=5 --quiet= --rate=6 ",
       "a b --quiet ", ""},
      {{"--rate"}, {}, false, "", "", "option --rate needs a value"},
      {{"--quiet=1"}, {}, false, "", "", "option --quiet takes no value"},
      {{"--loud"}, {}, false, "", "", "unknown option --loud"},
      {{"-x", "--rate", "-1"}, {}, true, "--rate=-1 ", "-x ", ""},
      // An option without the prefix is one only as the whole word.
      {{"-h", "-h=1", "--", "-h"}, {}, true, "-h= ", "-h=1 -h ", ""},
      // A command of single-dash options without '=' or "--".
      {{"--rate=6"}, {"-", false, false}, false, "", "", "unknown option --rate=6"},
      {{"--"}, {"-", false, false}, false, "", "", "unknown option --"},
      {{"-"}, {"-", false, false}, false, "", "", "unknown option -"},
  };
  for (const Case& c : cases) {
    std::string seen, error;
    std::vector<std::string> words;
    const bool ok = options::readWords(
        list, c.spelling, c.args, nullptr,
        [&](size_t index, const std::string& value) { return seen += std::string(list[index]->name) + "=" + value + " ", ""; },
        words, error);
    std::string joined;
    for (const std::string& w : words) joined += w + " ";
    EXPECT_EQ(ok, c.ok) << c.args[0];
    EXPECT_EQ(error, c.error) << c.args[0];
    if (c.ok) {
      EXPECT_EQ(seen, c.seen) << c.args[0];
      EXPECT_EQ(joined, c.words) << c.args[0];
    }
  }
}

TEST(OptionParser, ACallbacksReasonStopsTheReadingBeforeTheValueIsTaken) {
  const options::Option once{"--out", "FILE", "an output"};
  const std::vector<const options::Option*> list = {&once};
  int given = 0;
  std::string error;
  std::vector<std::string> words;
  EXPECT_FALSE(options::readWords(
      list, {}, {"--out", "a", "--out"}, [&](size_t) { return given ? "twice" : ""; },
      [&](size_t, const std::string&) { return ++given, ""; }, words, error));
  EXPECT_EQ(error, "twice");  // not "needs a value": the second --out has none
  EXPECT_EQ(given, 1);
}

}  // namespace
}  // namespace vorsel
