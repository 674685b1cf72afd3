// The tool's own process writing and reading files as users meet them: links planted beside its
// outputs, destinations that are no regular files, and inputs from pipes, FIFOs and stdin.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Starts the tool as a separate process through a shell, inside a directory made for the test, and
// judges it by exit status, both output streams and the files left behind. The tests plant links,
// FIFOs and directories first, then run command lines through Shell, which gathers the result in a
// ToolRun. Reading tests take the eval output for a regular file as reference and want the same
// text when the function arrives by a pipe, a FIFO or stdin.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string and no error, so a caller should compare with
// known content.
std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class CliFileSafety : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    _Directory =
        fs::path(testing::TempDir()) / ("cli_safety_" + std::string(test->name()) + "_" + std::to_string(getpid()));
    // Process ids are reused: a directory left by an earlier run could still hold links and FIFOs,
    // and creating them again would fail.
    fs::remove_all(_Directory);
    fs::create_directories(_Directory);
  }
  void TearDown() override { fs::remove_all(_Directory); }

  std::string Path(const std::string& name) const { return (_Directory / name).string(); }

  // Runs a shell line in the test's directory, where $T is the tool; a run that hangs is cut short.
  ToolRun Shell(const std::string& line) const {
    const std::string err = Path("stderr");
    // The braces make the redirection cover every command of the line, so the messages of all
    // stages of a pipeline land in one file. $T stands unquoted in the lines, so the shell splits
    // it into timeout, its 20 seconds and the tool.
    const std::string command = "cd '" + _Directory.string() + "' && T='timeout 20 " COMPACTFN_EXECUTABLE "' && { " +
                                line + "; } 2>'" + err + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    // Stdout is read to its end before pclose, which closes the reading end and waits for the
    // shell.
    for (std::size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    // -1 stands for a shell that did not start or did not exit normally. A run cut short by
    // timeout comes back as that command's own status, 124, and so fails the checks for 0.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, Contents(err)};
  }

  fs::path _Directory;
};

// symlink_status looks at the link itself; fs::status would follow it and describe the target.
bool IsLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }

TEST_F(CliFileSafety, LinksPlantedBesideTheOutputsAreNotFollowed) {
  std::ofstream(Path("victim")) << "precious";
  ASSERT_EQ(Shell("$T approx --check 2 -o in.cfb").status, 0);
  const char* outputs[] = {"out.cfb", "out.lmc", "converted.lmc"};
  std::vector<std::string> planted;
  for (const char* output : outputs) {
    const std::string name = output;
    // Names a writer might choose for a temporary file: for out.cfb these include out.cfb.partial,
    // out.cfb~ and .out.cfb.swp. Opening one of them in the plain way would write through the link
    // into victim.
    for (const std::string& link : {name + ".partial", name + ".tmp", name + "~", "." + name + ".tmp",
                                    "." + name + ".swp", name + ".partial-1"}) {
      fs::create_symlink(Path("victim"), Path(link));
      planted.push_back(link);
    }
  }
  for (const char* line : {"$T approx --check 2 -o out.cfb", "$T approx --check 2 -o out.lmc --format compact",
                           "$T convert in.cfb converted.lmc --to compact"}) {
    const ToolRun run = Shell(line);
    EXPECT_EQ(run.status, 0) << line << "\n" << run.err;
  }
  EXPECT_EQ(Contents(Path("victim")), "precious");
  // The links must survive as links: a writer that deleted or replaced one would leave victim
  // intact and still fail here.
  for (const std::string& link : planted) EXPECT_TRUE(IsLink(Path(link))) << link;
  for (const char* output : outputs) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path(output)))) << output;
}

TEST_F(CliFileSafety, AnOutputThatIsALinkHasItsTargetReplaced) {
  fs::create_directories(Path("store"));
  // A relative target is resolved from the link's own folder. The link dangles at first, since
  // only the folder store exists, so the run has to create the file behind it.
  fs::create_symlink("store/f.cfb", Path("f.cfb"));
  ASSERT_EQ(Shell("$T approx --check 2 -o f.cfb").status, 0);
  EXPECT_TRUE(IsLink(Path("f.cfb")));
  EXPECT_EQ(Contents(Path("store/f.cfb")).rfind("CFBS", 0), 0u);
}

TEST_F(CliFileSafety, DestinationsThatAreNoRegularFilesAreRefused) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(Shell("$T approx --check 2 -o in.cfb").status, 0);
  // Opening a FIFO for writing blocks while nobody reads it. A writer that did so before checking
  // the kind of file would hang until timeout ends it, and the message would be missing.
  for (const char* line : {"$T approx --check 2 -o /dev/null", "$T approx --check 2 -o fifo --format compact",
                           "$T convert in.cfb fifo --to compact", "$T approx --check 2 -o ."}) {
    const ToolRun run = Shell(line);
    EXPECT_NE(run.status, 0) << line;
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << line << "\n" << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
  // A writer that renames its finished file over the destination would have put a regular file in
  // place of the device or the FIFO.
  struct stat status {};
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  EXPECT_TRUE(fs::is_fifo(Path("fifo")));

  const ToolRun missing = Shell("$T approx --check 2 -o no/such/folder/f.cfb");
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
}

TEST_F(CliFileSafety, StoredFunctionsReadThroughPipesFifosAndStandardInput) {
  ASSERT_EQ(Shell("$T approx --check 2 -o f.lmc --format compact && $T convert f.lmc f.cfb --to bits").status, 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  // The reference is read from a regular file; the other routes must reproduce this text exactly.
  const std::string expected = Shell("$T eval --in f.lmc 0.3 0.4").out;
  ASSERT_FALSE(expected.empty());
  for (const std::string& file : {std::string("f.lmc"), std::string("f.cfb")}) {
    // A pipe or FIFO cannot be rewound, nor its size asked beforehand. The cat into the FIFO runs
    // in the background because its opening waits for a reader, and that reader is the tool
    // started after it.
    for (const std::string& line :
         {"cat " + file + " | $T eval --in - 0.3 0.4", "cat " + file + " | $T eval --in /dev/stdin 0.3 0.4",
          "{ cat " + file + " > fifo & } && $T eval --in fifo 0.3 0.4"}) {
      const ToolRun run = Shell(line);
      EXPECT_EQ(run.status, 0) << line << "\n" << run.err;
      EXPECT_EQ(run.out, expected) << line;
    }
  }
  // The function itself on stdout, with no report beside it.
  for (const char* line :
       {"$T convert f.lmc - --to bits | $T eval --in - 0.3 0.4",
        "$T approx --check 2 -o - --format compact | $T eval --in - 0.3 0.4",
        "cat f.cfb | $T convert - piped.lmc --to compact >/dev/null && $T eval --in piped.lmc 0.3 0.4"}) {
    const ToolRun run = Shell(line);
    EXPECT_EQ(run.status, 0) << line << "\n" << run.err;
    EXPECT_EQ(run.out, expected) << line;
  }
  const ToolRun info = Shell("{ cat f.lmc > fifo & } && $T info --json fifo");
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("\"format\": \"compact\""), std::string::npos) << info.out;
  // A FIFO has no file size to ask for, so the number reported must come from the bytes received.
  EXPECT_NE(info.out.find("\"file_bytes\": " + std::to_string(fs::file_size(Path("f.lmc")))), std::string::npos)
      << info.out;
}

}  // namespace
