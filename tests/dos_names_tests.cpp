// SPDX-License-Identifier: LGPL-2.1-or-later
// DOS names for host directories: which names are shown as they are, and
// the aliases of the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <unordered_set>

#include "machine/dos_names.h"

namespace vorsel::testing {
namespace {

TEST(ShortNames, WhichHostNamesFitEightDotThree) {
  struct Case {
    std::string name;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"SONG.VSL", true},       {"song.vsl", true},        {"Song.Vsl", true},     {"ABCDEFGH.VSL", true},
      {"README", true},         {"~$X.VS_", true},         {"A", true},            {"ABCDEFGHI.VSL", false},
      {"ABCDEFGHI", false},     {"A.VSLX", false},         {"A B.VSL", false},     {"A.B.VSL", false},
      {".bashrc", false},       {"FOO.", false},           {"A+B.VSL", false},     {"A[1].VSL", false},
      {"\xC3\xA9T\xC3\xA9.VSL", false}, {"\xFF.VSL", false}, {"", false},           {".VSL", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fitsShortName(c.name), c.fits) << c.name;
}

TEST(ShortNames, FittingNamesAreUpperCasedAndOthersGetAliases) {
  ShortNames n = assignShortNames({"song.vsl", "My Long Song.vsl", "ABCDEFGH.VSL", "a+b.vsl", "caf\xC3\xA9.vsl",
                                   ".hidden", "archive.tar.gz", "x y", "...", "name.toolong"});
  EXPECT_EQ(n.at("song.vsl"), "SONG.VSL");
  EXPECT_EQ(n.at("ABCDEFGH.VSL"), "ABCDEFGH.VSL");
  EXPECT_EQ(n.at("My Long Song.vsl"), "MYLONG~1.VSL");  // blanks dropped
  EXPECT_EQ(n.at("a+b.vsl"), "A_B~1.VSL");              // disallowed characters as '_'
  EXPECT_EQ(n.at("caf\xC3\xA9.vsl"), "CAF__~1.VSL");    // so are bytes from 128 up
  EXPECT_EQ(n.at(".hidden"), "HIDDEN~1");               // leading dots dropped
  EXPECT_EQ(n.at("archive.tar.gz"), "ARCHIV~1.GZ");     // the extension follows the last dot
  EXPECT_EQ(n.at("x y"), "XY~1");
  EXPECT_EQ(n.at("..."), "_~1");
  EXPECT_EQ(n.at("name.toolong"), "NAME~1.TOO");
}

TEST(ShortNames, NamesThatClashGetNumbersInSortedOrder) {
  ShortNames n = assignShortNames({"long name b.vsl", "a.vsl", "A.VSL", "long name a.vsl", "LONGNA~1.VSL"});
  // A real 8.3 name keeps its own name; the aliases go round it.
  EXPECT_EQ(n.at("LONGNA~1.VSL"), "LONGNA~1.VSL");
  EXPECT_EQ(n.at("long name a.vsl"), "LONGNA~2.VSL");
  EXPECT_EQ(n.at("long name b.vsl"), "LONGNA~3.VSL");
  // Of two names differing only in case, the upper-case one sorts first.
  EXPECT_EQ(n.at("A.VSL"), "A.VSL");
  EXPECT_EQ(n.at("a.vsl"), "A~1.VSL");
}

TEST(ShortNames, TheBaseShrinksAsTheNumberGrows) {
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) names.push_back("longname" + std::to_string(1000 + i) + ".vsl");
  ShortNames n = assignShortNames(names);
  EXPECT_EQ(n.at("longname1000.vsl"), "LONGNA~1.VSL");
  EXPECT_EQ(n.at("longname1009.vsl"), "LONGN~10.VSL");
  EXPECT_EQ(n.at("longname1099.vsl"), "LONG~100.VSL");
}

// Any set of names: every entry gets a valid, upper-case 8.3 name of its
// own, the same whatever the order the directory lists them in.
TEST(ShortNames, RandomDirectoriesNeverCollideAndDoNotDependOnListingOrder) {
  std::mt19937 random(6);
  const std::string alphabet = "aAbB.~ _+1\xE9";
  for (int round = 0; round < 200; ++round) {
    std::set<std::string> unique;
    const int count = int(random() % 60) + 1;
    while (int(unique.size()) < count) {
      std::string name;
      for (int k = int(random() % 14) + 1; k > 0; --k) name += alphabet[random() % alphabet.size()];
      if (name != "." && name != "..") unique.insert(name);
    }
    std::vector<std::string> names(unique.begin(), unique.end());
    ShortNames n = assignShortNames(names);
    std::set<std::string> seen;
    for (const std::string& name : names) {
      const std::string& dos = n.at(name);
      EXPECT_TRUE(fitsShortName(dos)) << name << " -> " << dos;
      EXPECT_EQ(dos.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << dos;
      EXPECT_TRUE(seen.insert(dos).second) << dos << " given twice";
    }
    std::shuffle(names.begin(), names.end(), random);
    EXPECT_EQ(assignShortNames(names), n);
  }
}

TEST(ShortNames, NamesKeepTheirAliasesWhileOthersComeAndGo) {
  ShortNames before = assignShortNames({"vorsel-test-m", "vorsel-test-q"});
  ASSERT_EQ(before.at("vorsel-test-m"), "VORSEL~1");
  ASSERT_EQ(before.at("vorsel-test-q"), "VORSEL~2");
  // A new name that sorts first, and one gone: the survivor keeps its alias
  // and the newcomer takes the lowest free number.
  ShortNames after = assignShortNames({"vorsel-test-a", "vorsel-test-q"}, before);
  EXPECT_EQ(after.at("vorsel-test-q"), "VORSEL~2");
  EXPECT_EQ(after.at("vorsel-test-a"), "VORSEL~1");
  EXPECT_EQ(after.size(), 2u);
}

TEST(ShortNames, PreviousNamesThatAreInvalidOrTakenAreGivenAgain) {
  ShortNames previous = {{"x long one", "XLONG~1"}, {"x long two", "XLONG~1"}, {"bad", "bad name"}};
  ShortNames n = assignShortNames({"x long one", "x long two", "bad"}, previous);
  EXPECT_EQ(n.at("x long one"), "XLONG~1");
  EXPECT_EQ(n.at("x long two"), "XLONGT~1");
  EXPECT_EQ(n.at("bad"), "BAD");
}

// The numbering across its change of form, and to the last 32-bit number:
// every alias is a valid 8.3 name, and they all differ.
TEST(ShortNames, AliasesStayEightDotThreeAtEveryNumber) {
  struct Case {
    uint32_t number;
    const char* alias;
  };
  const Case cases[] = {{1, "LONGNA~1.VSL"},          {9, "LONGNA~9.VSL"},         {10, "LONGN~10.VSL"},
                        {99999, "LO~99999.VSL"},      {999999, "L~999999.VSL"},    {1000000, "LON~LFLS.VSL"},
                        {1679615, "LON~ZZZZ.VSL"},    {1679616, "LO~10000.VSL"},   {60466175, "LO~ZZZZZ.VSL"},
                        {60466176, "L~100000.VSL"},   {2176782335u, "L~ZZZZZZ.VSL"}, {2176782336u, "~1000000.VSL"},
                        {4294967295u, "~1Z141Z3.VSL"}};
  for (const Case& c : cases) {
    const std::string alias = aliasFor("long name of a song.vsl", c.number);
    EXPECT_EQ(alias, c.alias) << c.number;
    EXPECT_TRUE(fitsShortName(alias)) << alias;
  }
  EXPECT_EQ(aliasFor("no extension at all", 1000000), "NOE~LFLS");
}

// A directory with more names on one basis than the decimal numbers reach.
TEST(ShortNames, MoreThanAMillionNamesOnOneBasisAllGetDistinctValidAliases) {
  std::vector<std::string> names;
  for (int i = 0; i < 1000003; ++i) names.push_back("take number " + std::to_string(i) + ".vsl");
  const ShortNames n = assignShortNames(names);
  ASSERT_EQ(n.size(), names.size());
  std::unordered_set<std::string> seen(n.size());
  for (const auto& [host, dos] : n) {
    ASSERT_TRUE(fitsShortName(dos)) << host << " -> " << dos;
    ASSERT_TRUE(seen.insert(dos).second) << dos;
  }
  EXPECT_TRUE(seen.count("T~999999.VSL"));
  EXPECT_TRUE(seen.count("TAK~LFLS.VSL"));
  EXPECT_TRUE(seen.count("TAK~LFLU.VSL"));
}

}  // namespace
}  // namespace vorsel::testing
