// Saving PNG bytes through the save dialog, end to end through the bridge
// harness: the dialog is answered as a user would, and the file is checked on
// disk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/bridge_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::BridgeProcess;

constexpr auto own_page = "http://localhost:3000/";
const std::vector<std::uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 255};
const json png_filter = json::array({{{"name", "PNG image"}, {"extensions", {"png"}}}});

json save_call(const json& args) {
  return {{"id", 1}, {"url", own_page}, {"cmd", "save_png_with_dialog"}, {"args", args}};
}

// Runs the harness as a user for whom permission bits count (root ignores them).
std::vector<std::string> as_unprivileged_user() {
  if (geteuid() != 0)
    return {};
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// Runs the harness with a file-size limit; it then gets an error, not a signal, past the limit.
std::vector<std::string> with_file_size_limit(int bytes) {
  return {"prlimit", "--fsize=" + std::to_string(bytes), "sh", "-c", "trap '' XFSZ; exec \"$0\""};
}

// What the harness printed for one call: the dialogs it showed and the answer.
struct Session {
  std::vector<json> dialogs;
  json answer;  // {"ok": ...} or {"err": ...}
};

// Sends one call and, for the dialog it may show, `choice` (a path or null); then ends the input
// and reads everything the harness printed until it exits.
Session run_session(const json& call, const json& choice, std::vector<std::string> wrapper = {}) {
  BridgeProcess bridge(std::move(wrapper));
  bridge.send(call);
  bridge.send({{"dialog", choice}});
  std::vector<json> lines;
  const auto answer = bridge.answer(1, std::chrono::seconds(20), &lines);
  EXPECT_EQ(bridge.finish(), 0) << bridge.error_output();
  while (auto rest = bridge.next(std::chrono::seconds(5)))
    lines.push_back(*rest);
  Session session;
  if (!answer) {
    ADD_FAILURE() << "no answer from the harness: " << bridge.error_output();
    return session;
  }
  session.answer = *answer;
  session.answer.erase("id");
  for (const auto& line : lines) {
    if (line.contains("dialog"))
      session.dialogs.push_back(line["dialog"]);
  }
  return session;
}

Session save(const std::string& name, const std::vector<std::uint8_t>& bytes, const json& choice,
             std::vector<std::string> wrapper = {}) {
  return run_session(save_call({{"defaultName", name}, {"bytes", bytes}}), choice,
                     std::move(wrapper));
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

void write_file(const fs::path& path, const std::string& content, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << content;
  fs::permissions(path, static_cast<fs::perms>(mode));
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A fresh folder for each test that any user may enter, and a known umask.
class SaveFolder : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/veloriant-save-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
    fs::permissions(folder_, static_cast<fs::perms>(0755));
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder_);
  }

  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.insert(entry.path().filename().string());
    return names;
  }

  fs::path folder_;
  mode_t old_umask_ = 0;
};

// The name reaches the dialog unchanged, and with the one PNG filter, whatever it looks like.
class DialogRequest : public SaveFolder, public testing::WithParamInterface<const char*> {};

TEST_P(DialogRequest, CarriesTheNameUnchangedAndCancellingWritesNothing) {
  const auto session = save(GetParam(), png, nullptr);
  EXPECT_EQ(session.dialogs,
            std::vector<json>{json({{"default_name", GetParam()}, {"filters", png_filter}})});
  EXPECT_EQ(session.answer, json({{"ok", false}}));
  EXPECT_TRUE(entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, DialogRequest,
                         testing::Values("qr.png", "", "qr", "qr.jpeg", "Großes Bild.PNG"));

struct WriteCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> existing;  // content of a file already at the chosen path
  mode_t existing_mode;
  bool through_link;  // the chosen path is a symbolic link to the file
  mode_t expected_mode;
};

class Writes : public SaveFolder, public testing::WithParamInterface<WriteCase> {};

TEST_P(Writes, TheChosenFileHoldsExactlyTheBytes) {
  const auto& c = GetParam();
  const auto file = folder_ / "qr.png";
  const auto chosen = c.through_link ? folder_ / "link.png" : file;
  if (c.existing)
    write_file(file, *c.existing, c.existing_mode);
  if (c.through_link)
    fs::create_symlink(file, chosen);

  const auto session = save("qr.png", c.bytes, chosen.string());

  EXPECT_EQ(session.answer, json({{"ok", true}}));
  EXPECT_EQ(read_file(file), text_of(c.bytes));
  EXPECT_EQ(mode_of(file), c.expected_mode);
  EXPECT_EQ(fs::is_symlink(chosen), c.through_link);
  // Nothing else is left behind in the folder.
  std::set<std::string> expected = {"qr.png"};
  if (c.through_link)
    expected.insert("link.png");
  EXPECT_EQ(entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Writes,
    testing::Values(
        WriteCase{"NewFile", png, std::nullopt, 0, false, 0644},
        WriteCase{"EmptyBytes", {}, std::nullopt, 0, false, 0644},
        WriteCase{
            "ShorterThanTheExistingFile", {1, 2, 3}, std::string(4096, 'x'), 0644, false, 0644},
        WriteCase{"KeepsTheExistingPermissions", png, "old", 0600, false, 0600},
        WriteCase{"ThroughALink", png, "old content", 0644, true, 0644}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveFolder, AFileInAFolderClosedToTheUserIsStillReplacedInPlace) {
  const auto file = folder_ / "qr.png";
  write_file(file, std::string(100, 'x'), 0666);
  fs::permissions(folder_, static_cast<fs::perms>(0555));

  const auto session = save("qr.png", png, file.string(), as_unprivileged_user());

  EXPECT_EQ(session.answer, json({{"ok", true}}));
  EXPECT_EQ(read_file(file), text_of(png));
}

struct FailureCase {
  const char* name;
  const char* chosen;  // relative to the test folder
  bool closed_folder;  // the folder takes no new files
  std::vector<std::string> wrapper;
  const char* error;
};

class Failures : public SaveFolder, public testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, AnswerTheSystemsErrorAndKeepTheOldFile) {
  const auto& c = GetParam();
  const auto old_file = folder_ / "old.png";
  write_file(old_file, "the old image");
  if (c.closed_folder)
    fs::permissions(folder_, static_cast<fs::perms>(0555));

  const std::vector<std::uint8_t> big(8192, 7);
  const auto session = save("qr.png", big, (folder_ / c.chosen).string(), c.wrapper);

  EXPECT_EQ(session.answer, json({{"err", c.error}}));
  EXPECT_EQ(read_file(old_file), "the old image");
  EXPECT_EQ(entries(), std::set<std::string>{"old.png"});
}

INSTANTIATE_TEST_SUITE_P(
    Errors, Failures,
    testing::Values(
        FailureCase{
            "MissingFolder", "missing/qr.png", false, {}, "No such file or directory (os error 2)"},
        FailureCase{"FolderClosedToTheUser", "qr.png", true, as_unprivileged_user(),
                    "Permission denied (os error 13)"},
        // The write stops half way; the file that was there must survive it.
        FailureCase{"WriteFailsHalfWay", "old.png", false, with_file_size_limit(1024),
                    "File too large (os error 27)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  json call;
  const char* error;
};

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, ShowsNoDialog) {
  const auto& c = GetParam();
  const auto session = run_session(c.call, nullptr);
  EXPECT_EQ(session.answer, json({{"err", c.error}}));
  EXPECT_TRUE(session.dialogs.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Refused,
    testing::Values(
        RefusedCase{"ByteOutOfRange", save_call({{"defaultName", "qr.png"}, {"bytes", {1, 256}}}),
                    "invalid args `bytes` for command `save_png_with_dialog`: expected an integer "
                    "from 0 to 255, found integer `256`"},
        RefusedCase{"MissingName", save_call({{"bytes", {1, 2}}}),
                    "invalid args `defaultName` for command `save_png_with_dialog`: command "
                    "save_png_with_dialog missing required key defaultName"},
        RefusedCase{"PageCallsTheSaveDialog",
                    {{"id", 1},
                     {"url", own_page},
                     {"cmd", "plugin:dialog|save"},
                     {"args", {{"options", {{"defaultPath", "qr.png"}}}}}},
                    "Command plugin:dialog|save not allowed by ACL"},
        RefusedCase{"PageCallsTheOpenDialog",
                    {{"id", 1},
                     {"url", own_page},
                     {"cmd", "plugin:dialog|open"},
                     {"args", {{"options", json::object()}}}},
                    "Command plugin:dialog|open not allowed by ACL"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
