// Tests of the installer's command-line splitting and option reading.
#include <gtest/gtest.h>

#include "InstallerCommandLine.h"

namespace {

// The parameter text exactly as the manager writes it, after the program name.
const char kManagerLine[] =
    " \"C:\\P\\Update\\downloader.veskinstaller\" -invisible -startfile \"VeskDownloadManager.exe\" -wait 700 "
    "-veskpath \"C:\\A\\\"";

// The texts and quoted vectors run in parallel, one entry per expected token.
struct SplitCase {
  const char* line;
  std::vector<std::string> texts;
  std::vector<bool> quoted;
  bool unterminated;  // of the last token
};

TEST(InstallerCommandLine, SplitsByQuoteToggling) {
  const SplitCase cases[] = {
      {kManagerLine,
       {"C:\\P\\Update\\downloader.veskinstaller", "-invisible", "-startfile", "VeskDownloadManager.exe", "-wait", "700",
        "-veskpath", "C:\\A\\"},
       {true, false, false, true, false, false, false, true},
       false},
      // A backslash before a quote is an ordinary character; the quote still closes.
      {"\"a\\\" b", {"a\\", "b"}, {true, false}, false},
      {"\"C:\\A\\\\\" x", {"C:\\A\\\\", "x"}, {true, false}, false},
      // Blanks and tabs separate; runs of them and leading or trailing ones make no arguments.
      {"  a \t  \"b  c\"\t d  ", {"a", "b  c", "d"}, {false, true, false}, false},
      // A quoted empty text is an argument; quotes inside an argument join its pieces.
      {"\"\" x", {"", "x"}, {true, false}, false},
      {"C:\\\"Program Files\"\\x y", {"C:\\Program Files\\x", "y"}, {true, false}, false},
      {"a\"\"b", {"ab"}, {true}, false},
      {"\\\\server\\share\\", {"\\\\server\\share\\"}, {false}, false},
      {"", {}, {}, false},
      {" \t ", {}, {}, false},
      {"x \"open to the end", {"x", "open to the end"}, {false, true}, true},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<TCommandToken> tokens = SplitInstallerArguments(c.line);
    // ASSERT ends this case when the count differs, so the index loop below never reads past texts
    // or quoted.
    ASSERT_EQ(tokens.size(), c.texts.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
      EXPECT_EQ(tokens[i].Text, c.texts[i]) << i;
      EXPECT_EQ(tokens[i].Quoted, c.quoted[i]) << i;
      // Unterminated is expected only on the last token, and only when the case sets unterminated.
      EXPECT_EQ(tokens[i].Unterminated, c.unterminated && i + 1 == tokens.size()) << i;
    }
  }
}

// The result keeps the separator that followed the program name, so two blanks before "pkg" stay
// two blanks.
TEST(InstallerCommandLine, SkipsTheProgramName) {
  // A quoted program name without a closing quote takes up the whole line and leaves no arguments.
  // An empty line gives an empty result.
  const struct {
    const char* line;
    const char* arguments;
  } cases[] = {
      {"\"C:\\P Q\\veskinstaller.exe\" \"pkg\" -x", " \"pkg\" -x"},
      {"\"C:\\P Q\\veskinstaller.exe\"  \"pkg\"", "  \"pkg\""},
      {"C:\\P\\veskinstaller.exe \"pkg\"", " \"pkg\""},
      {"veskinstaller.exe\t-x", "\t-x"},
      {"veskinstaller.exe", ""},
      {"\"C:\\P\\veskinstaller.exe\"", ""},
      {"\"C:\\no closing quote -x", ""},
      {"", ""},
  };
  // Compared as exact text, leading blanks and tabs included.
  for (const auto& c : cases) EXPECT_EQ(CommandLineArguments(c.line), c.arguments) << c.line;
}

struct GoodCase {
  const char* line;
  const char* package;
  bool invisible;
  const char* startFile;
  uint32_t waitMs;
  const char* veskPath;
  uint32_t timeoutMs;
};

TEST(InstallerCommandLine, ReadsGoodLines) {
  // Option names match in any letter case, and options may come before or after the package. A
  // -veskpath value gains a trailing backslash when it has none, and 600000 (kMaxWaitMs) is still
  // accepted.
  const GoodCase cases[] = {
      {kManagerLine, "C:\\P\\Update\\downloader.veskinstaller", true, "VeskDownloadManager.exe", 700, "C:\\A\\",
       kDefaultExitTimeoutMs},
      // Standard argv rules would read \" here as a quote and run -startfile into the path.
      {"\"p.zip\" -veskpath \"C:\\A\\\" -startfile \"x.exe\"", "p.zip", false, "x.exe", 0, "C:\\A\\",
       kDefaultExitTimeoutMs},
      {"-startfile x.exe -veskpath C:\\A -wait 0 p.zip", "p.zip", false, "x.exe", 0, "C:\\A\\", kDefaultExitTimeoutMs},
      {"p -veskpath \"C:\\\" -startfile x", "p", false, "x", 0, "C:\\", kDefaultExitTimeoutMs},
      {"p -veskpath \"\\\\server\\share\\Vesk Host\" -startfile \"a b.exe\"", "p", false, "a b.exe", 0,
       "\\\\server\\share\\Vesk Host\\", kDefaultExitTimeoutMs},
      {"\"D:\\Update Folder\\pkg\"  -INVISIBLE\t-StartFile \"M.EXE\"  -WAIT 600000 -VeskPath \"d:\\x y\\\" -Timeout 250",
       "D:\\Update Folder\\pkg", true, "M.EXE", 600000, "d:\\x y\\", 250},
      // Names that only begin like a device name are ordinary names.
      {"p -startfile COM10.exe -veskpath C:\\Console\\nul1", "p", false, "COM10.exe", 0, "C:\\Console\\nul1\\",
       kDefaultExitTimeoutMs},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.line);
    TInstallerOptions options;
    std::string error;
    // ASSERT skips the field checks after a failed parse, since they would only repeat the error.
    ASSERT_TRUE(ParseInstallerArguments(SplitInstallerArguments(c.line), options, error)) << error;
    // A successful parse must also leave error empty.
    EXPECT_EQ(error, "");
    EXPECT_EQ(options.PackageFile, c.package);
    EXPECT_EQ(options.Invisible, c.invisible);
    EXPECT_EQ(options.StartFile, c.startFile);
    EXPECT_EQ(options.WaitMs, c.waitMs);
    EXPECT_EQ(options.VeskPath, c.veskPath);
    EXPECT_EQ(options.ExitTimeoutMs, c.timeoutMs);
  }
}

TEST(InstallerCommandLine, ReadsTheWholeProcessLine) {
  // Joins a quoted program path with the manager line, which starts with a blank, so that
  // CommandLineArguments, splitting and parsing are checked together.
  const std::string line = std::string("\"C:\\P\\B\\C\\D\\veskinstaller.exe\"") + kManagerLine;
  TInstallerOptions options;
  std::string error;
  ASSERT_TRUE(ParseInstallerArguments(SplitInstallerArguments(CommandLineArguments(line)), options, error)) << error;
  EXPECT_EQ(options.PackageFile, "C:\\P\\Update\\downloader.veskinstaller");
  EXPECT_EQ(options.VeskPath, "C:\\A\\");
}

// errorPart is a fragment that the message must contain, so the rest of the wording may change
// without breaking the test.
struct BadCase {
  const char* line;
  const char* errorPart;
};

TEST(InstallerCommandLine, RefusesBadLinesWithAClearError) {
  // Covers missing, empty, repeated and unknown options; numbers out of range (600001 is one over
  // kMaxWaitMs, and 99999999999 exceeds 32 bits); and signed numbers. A token starting with a dash
  // is not taken as a value, so "-wait -5" needs a value. A quoted "-invisible" counts as an
  // argument, not an option, and folders with empty, dot, device or colon parts are refused.
  const BadCase cases[] = {
      {"", "No package file"},
      {"-invisible -startfile x -veskpath C:\\A", "No package file"},
      {"p -veskpath C:\\A", "-startfile is missing"},
      {"p -startfile x", "-veskpath is missing"},
      {"p -startfile x -veskpath", "-veskpath needs a value"},
      {"p -startfile -wait 700 -veskpath C:\\A", "-startfile needs a value"},
      {"p -startfile x -veskpath C:\\A -wait", "-wait needs a value"},
      {"p -startfile x -veskpath C:\\A -wait -5", "-wait needs a value"},
      {"p -startfile x -veskpath C:\\A -wait 7x0", "milliseconds"},
      {"p -startfile x -veskpath C:\\A -wait \"\"", "milliseconds"},
      {"p -startfile x -veskpath C:\\A -wait 600001", "milliseconds"},
      {"p -startfile x -veskpath C:\\A -wait 99999999999", "milliseconds"},
      {"p -startfile x -veskpath C:\\A -timeout +5", "milliseconds"},
      {"p -startfile x -veskpath C:\\A -quiet", "Unknown option \"-quiet\""},
      {"p -startfile x -veskpath C:\\A -", "Unknown option \"-\""},
      {"p -startfile x -veskpath C:\\A -wait 1 -WAIT 2", "given twice"},
      {"p -startfile x -veskpath C:\\A -invisible -invisible", "given twice"},
      {"p q -startfile x -veskpath C:\\A", "Unexpected argument \"q\""},
      {"p \"-invisible\" -startfile x -veskpath C:\\A", "Unexpected argument \"-invisible\""},
      {"\"\" -startfile x -veskpath C:\\A", "package file name is empty"},
      {"p -startfile \"\" -veskpath C:\\A", "not a plain file name"},
      {"p -startfile \"A\\x.exe\" -veskpath C:\\A", "not a plain file name"},
      {"p -startfile \"C:x.exe\" -veskpath C:\\A", "not a plain file name"},
      {"p -startfile \"..\" -veskpath C:\\A", "not a plain file name"},
      {"p -startfile \"x.exe \" -veskpath C:\\A", "not a plain file name"},
      {"p -startfile \"x?.exe\" -veskpath C:\\A", "not a plain file name"},
      // Device names, which Windows opens as devices in any folder, with any extension.
      {"p -startfile NUL -veskpath C:\\A", "not a plain file name"},
      {"p -startfile con.exe -veskpath C:\\A", "not a plain file name"},
      {"p -startfile \"Com1 .txt\" -veskpath C:\\A", "not a plain file name"},
      {"p -startfile lpt9 -veskpath C:\\A", "not a plain file name"},
      {"p -startfile CONOUT$ -veskpath C:\\A", "not a plain file name"},
      {"p -startfile x -veskpath C:\\A\\aux\\B", "not an absolute folder"},
      {"p -startfile x -veskpath \"A\\B\"", "not an absolute folder"},
      {"p -startfile x -veskpath \"C:A\"", "not an absolute folder"},
      {"p -startfile x -veskpath \"C:\\A\\..\\B\"", "not an absolute folder"},
      {"p -startfile x -veskpath \"C:\\A\\.\\B\"", "not an absolute folder"},
      {"p -startfile x -veskpath \"C:\\A\\\\\"", "not an absolute folder"},
      {"p -startfile x -veskpath \"C:\\\\\"", "not an absolute folder"},
      {"p -startfile x -veskpath \"C:\\A\\\\B\"", "not an absolute folder"},
      {"p -startfile x -veskpath \"C:\\A:B\"", "not an absolute folder"},
      {"p -startfile x -veskpath \"C:\\A/B\"", "not an absolute folder"},
      {"p -startfile x -veskpath \"\\\\server\"", "not an absolute folder"},
      {"p -startfile x -veskpath \"\\\\server\\\"", "not an absolute folder"},
      {"p -startfile x -veskpath \"\"", "not an absolute folder"},
      {"p -startfile x -veskpath \"C:\\A\\", "never closed"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.line);
    TInstallerOptions options;
    std::string error;
    // Only the failure and the message fragment are checked. The options may hold partly read
    // values.
    EXPECT_FALSE(ParseInstallerArguments(SplitInstallerArguments(c.line), options, error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  }
}

TEST(InstallerCommandLine, KeepsThePackageOfABadLineForTheLog) {
  TInstallerOptions options;
  std::string error;
  // The unknown option fails the parse, yet the package and -invisible read before it stay set, so
  // the log can still be placed beside the package.
  EXPECT_FALSE(ParseInstallerArguments(SplitInstallerArguments("\"C:\\U\\pkg\" -invisible -bogus"), options, error));
  EXPECT_EQ(options.PackageFile, "C:\\U\\pkg");
  EXPECT_TRUE(options.Invisible);
}

}  // namespace
