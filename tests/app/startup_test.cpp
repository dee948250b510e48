/*
 * Checks what the program does to its surroundings at start and when a start fails. The renderer
 * decision runs against FakeSystem, whose maps stand in for environment and files, so each table
 * row describes a machine and says whether the variable gets set. The clearing of old web-view
 * data runs on real temporary folders, with only the variables taken from a FakeSystem, because
 * links and folder types matter there. The failed start ends the process, so it is checked in a
 * child process.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "support/temp_dir.h"

namespace trevanto::app {
namespace {

// An environment and a file system held in maps.
class FakeSystem : public StartupSystem {
 public:
  std::map<std::string, std::string> vars;
  std::map<std::string, std::string> files;              // readable files
  std::set<std::string> present;                         // paths whose status can be read (besides files)
  std::map<std::string, std::vector<std::string>> dirs;  // listable folders
  // Counts calls of set_env, so a test can tell a variable left alone from one written again with
  // the same value.
  int sets = 0;

  // A variable set to an empty value comes back as an empty string, and only an absent one as
  // nullopt. Several table rows depend on this difference.
  std::optional<std::string> env(const std::string& name) const override {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
  void set_env(const std::string& name, const std::string& value) override {
    vars[name] = value;
    ++sets;
  }
  // A path exists if it is in any of the three maps, so files and folders need no extra entry in
  // present.
  bool exists(const std::filesystem::path& path) const override {
    return present.count(path.string()) || files.count(path.string()) || dirs.count(path.string());
  }
  // A path that is only in present exists but cannot be read, and gives nullopt here.
  std::optional<std::string> read_file(const std::filesystem::path& path) const override {
    auto it = files.find(path.string());
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::vector<std::string>> list_dir(const std::filesystem::path& path) const override {
    auto it = dirs.find(path.string());
    if (it == dirs.end()) return std::nullopt;
    return it->second;
  }

  // Adds the entry to the folder listing and gives it a uevent file. To get a card whose uevent
  // cannot be read, add the name to dirs directly.
  void card(const std::string& name, const std::string& uevent) {
    dirs["/sys/class/drm"].push_back(name);
    files["/sys/class/drm/" + name + "/device/uevent"] = uevent;
  }
};

constexpr const char* kVar = "WEBKIT_DISABLE_DMABUF_RENDERER";
const std::string kNvidiaModule = "/sys/module/nvidia";

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores. The arrange function receives an empty FakeSystem.
struct RendererCase {
  const char* name;
  std::function<void(FakeSystem&)> arrange;
  bool expect_set;
};
// GoogleTest finds this through the type's namespace and prints the case by name; otherwise it
// would dump the bytes of the struct.
void PrintTo(const RendererCase& c, std::ostream* os) { *os << c.name; }

class RendererWorkaround : public ::testing::TestWithParam<RendererCase> {};

TEST_P(RendererWorkaround, Decides) {
  FakeSystem system;
  GetParam().arrange(system);
  // Taken after arrange, so it holds the value preset by the row, or nullopt.
  std::optional<std::string> before = system.env(kVar);
  bool set = apply_renderer_workaround(system);
  EXPECT_EQ(set, GetParam().expect_set);
  if (GetParam().expect_set) {
    EXPECT_EQ(system.env(kVar), std::optional<std::string>("1"));
  } else {
    // When nothing is decided, the variable must keep its state exactly: a preset "0" stays "0",
    // and an absent one is not created as empty.
    EXPECT_EQ(system.env(kVar), before);
    EXPECT_EQ(system.sets, 0);
  }
}

// An empty system stands for a plain physical X11 machine and gives false, so each row sets only
// what differs from that.
const RendererCase kRendererCases[] = {
    {"PlainPhysicalX11", [](FakeSystem&) {}, false},
    {"PresetEmptyValueLeftAlone",
     [](FakeSystem& s) {
       // A preset value wins even when it is empty: WSL_DISTRO_NAME alone would lead to true.
       s.vars[kVar] = "";
       s.vars["WSL_DISTRO_NAME"] = "Debian";
     },
     false},
    {"PresetZeroLeftAlone",
     [](FakeSystem& s) {
       s.vars[kVar] = "0";
       s.files["/sys/class/dmi/id/sys_vendor"] = "QEMU\n";
     },
     false},
    {"WslDistroNameEvenEmpty", [](FakeSystem& s) { s.vars["WSL_DISTRO_NAME"] = ""; }, true},
    {"WslInterop", [](FakeSystem& s) { s.vars["WSL_INTEROP"] = "/run/WSL/1_interop"; }, true},
    {"QemuVendorInCapitals", [](FakeSystem& s) { s.files["/sys/class/dmi/id/sys_vendor"] = "QEMU\n"; }, true},
    {"VirtualBoxProductName",
     [](FakeSystem& s) { s.files["/sys/class/dmi/id/product_name"] = "VirtualBox\n"; }, true},
    {"HyperVBoardVendor",
     [](FakeSystem& s) { s.files["/sys/class/dmi/id/board_vendor"] = "Microsoft Corporation\n"; }, true},
    {"VendorFileNotUtf8IsPassedOver",
     [](FakeSystem& s) { s.files["/sys/class/dmi/id/sys_vendor"] = "QEMU\xff\n"; }, false},
    {"RealVendor", [](FakeSystem& s) { s.files["/sys/class/dmi/id/sys_vendor"] = "Dell Inc.\n"; }, false},
    {"ProcVersionMicrosoft",
     [](FakeSystem& s) { s.files["/proc/version"] = "Linux version 5.15.90.1-Microsoft-standard-WSL2"; },
     true},
    {"VirtualDriverQxl", [](FakeSystem& s) { s.card("card0", "DRIVER=qxl\nPCI_CLASS=30000\n"); }, true},
    {"VirtualDriverWithCrLfAndBlanks", [](FakeSystem& s) { s.card("card0", "DRIVER=  VirtIO_GPU \r\n"); },
     true},
    {"VirtualDriverOnConnectorEntryIgnored", [](FakeSystem& s) { s.card("card0-Virtual-1", "DRIVER=qxl\n"); },
     false},
    {"RenderNodeIgnored", [](FakeSystem& s) { s.card("renderD128", "DRIVER=qxl\n"); }, false},
    {"DriverLineMustStartTheLine", [](FakeSystem& s) { s.card("card0", " DRIVER=qxl\n"); }, false},
    {"X11ImageWithNvidiaModule",
     [](FakeSystem& s) {
       // On X11 the NVIDIA module counts only together with APPIMAGE; the next row has the module
       // alone and expects false.
       s.vars["APPIMAGE"] = "/home/u/Trevanto.AppImage";
       s.present.insert(kNvidiaModule);
     },
     true},
    {"X11NoImageWithNvidiaModule", [](FakeSystem& s) { s.present.insert(kNvidiaModule); }, false},
    {"EmptyAppImageCounts",
     [](FakeSystem& s) {
       // Being set is enough for APPIMAGE, even with no value. The driver's version file serves as
       // the sign of NVIDIA here instead of the module folder.
       s.vars["APPIMAGE"] = "";
       s.present.insert("/proc/driver/nvidia/version");
     },
     true},
    {"ImageWithoutNvidia", [](FakeSystem& s) { s.vars["APPIMAGE"] = "/x.AppImage"; }, false},
    {"WaylandDisplayWithNvidia",
     [](FakeSystem& s) {
       // Wayland and NVIDIA must come together; the row after this one has Wayland alone and
       // expects false.
       s.vars["WAYLAND_DISPLAY"] = "wayland-0";
       s.present.insert(kNvidiaModule);
     },
     true},
    {"WaylandWithoutNvidia", [](FakeSystem& s) { s.vars["WAYLAND_DISPLAY"] = "wayland-0"; }, false},
    {"BlankWaylandDisplayLetsSessionTypeDecideFalse",
     [](FakeSystem& s) {
       // A value of blanks and tabs counts as no display, so XDG_SESSION_TYPE decides. With x11
       // there, the module alone is not enough.
       s.vars["WAYLAND_DISPLAY"] = "  \t ";
       s.vars["XDG_SESSION_TYPE"] = "x11";
       s.present.insert(kNvidiaModule);
     },
     false},
    {"BlankWaylandDisplayLetsSessionTypeDecideTrue",
     [](FakeSystem& s) {
       s.vars["WAYLAND_DISPLAY"] = "   ";
       s.vars["XDG_SESSION_TYPE"] = "wayland";
       s.present.insert(kNvidiaModule);
     },
     true},
    {"SessionTypeCapitalW",
     [](FakeSystem& s) {
       // The capital W must not matter.
       s.vars["XDG_SESSION_TYPE"] = "Wayland";
       s.present.insert(kNvidiaModule);
     },
     true},
    {"SessionTypeLeadingBlank",
     [](FakeSystem& s) {
       // The session type is not trimmed, so a leading blank keeps it from matching. The DRIVER
       // value, in contrast, may have blanks around it.
       s.vars["XDG_SESSION_TYPE"] = " wayland";
       s.present.insert(kNvidiaModule);
     },
     false},
    {"SessionTypeNotUtf8",
     [](FakeSystem& s) {
       s.vars["XDG_SESSION_TYPE"] = "wayland\xff";
       s.present.insert(kNvidiaModule);
     },
     false},
    {"NvidiaCardDriverUpperCaseOnWayland",
     [](FakeSystem& s) {
       // Driver names are compared without regard to case.
       s.vars["WAYLAND_DISPLAY"] = "wayland-0";
       s.card("card1", "DRIVER=NVIDIA\n");
     },
     true},
    {"NvidiaDashDriverOnWayland",
     [](FakeSystem& s) {
       s.vars["WAYLAND_DISPLAY"] = "wayland-0";
       s.card("card1", "DRIVER=nvidia-open\n");
     },
     true},
    {"NvidiaUnderscoreDrmIsNotNvidia",
     [](FakeSystem& s) {
       // The dash in the row above is accepted after nvidia, but an underscore is not, so a plain
       // prefix test would be too wide.
       s.vars["WAYLAND_DISPLAY"] = "wayland-0";
       s.card("card1", "DRIVER=nvidia_drm\n");
     },
     false},
    {"NvidiaOnConnectorEntryNeverRead",
     [](FakeSystem& s) {
       // Names such as card1-DP-1 are connectors of a card, not cards, and their driver line must
       // have no effect.
       s.vars["WAYLAND_DISPLAY"] = "wayland-0";
       s.card("card1-DP-1", "DRIVER=nvidia\n");
     },
     false},
    {"UnreadableUeventPassedOverNextCardCounts",
     [](FakeSystem& s) {
       s.vars["WAYLAND_DISPLAY"] = "wayland-0";
       // Listed without a uevent file, so reading it gives nullopt. The search has to go on to
       // card1 instead of giving up.
       s.dirs["/sys/class/drm"].push_back("card0");
       s.card("card1", "DRIVER=nvidia\n");
     },
     true},
    {"EmptyDriverValueMattersForNothing",
     [](FakeSystem& s) {
       // After trimming, the driver name is empty, which must match neither the virtual drivers
       // nor NVIDIA.
       s.vars["WAYLAND_DISPLAY"] = "wayland-0";
       s.card("card0", "DRIVER=   \n");
     },
     false},
};

// Uses the case name in place of the running number, so a failing row can be picked out by a test
// filter.
INSTANTIATE_TEST_SUITE_P(Table, RendererWorkaround, ::testing::ValuesIn(kRendererCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- stale web-view data, on real folders ----

void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

// Joins variables from a map with real files below a temporary folder. A test sets the variables
// in env, builds the data folder and then passes system to the code under test.
class StaleWebviewData : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  FakeSystem env;  // only its variables are used for the base folder; files are real
  // Replaces only the variable lookup; the rest comes from ProcessSystem. The real XDG_DATA_HOME
  // and HOME are therefore never read through env, and the tests cannot reach the user's own data
  // that way.
  struct RealFiles : ProcessSystem {
    // Not owned, and unset until the fixture's constructor points it at env, which is declared
    // first and so outlives this object.
    const FakeSystem* vars;
    std::optional<std::string> env(const std::string& name) const override { return vars->env(name); }
  } system;

  StaleWebviewData() { system.vars = &env; }

  std::filesystem::path make_data_dir(const std::filesystem::path& base) {
    auto dir = base / "com.trevanto.app";
    std::filesystem::create_directories(dir);
    return dir;
  }
  // The cache gets a nested file, so removing it takes a recursive delete. config.json is the
  // bystander that has to survive.
  void fill(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "WebKitCache" / "sub");
    touch(dir / "WebKitCache" / "sub" / "blob");
    for (const char* f : {"hsts-storage.sqlite", "hsts-storage.sqlite-wal", "hsts-storage.sqlite-shm",
                          "hsts-storage.sqlite-journal", "config.json"})
      touch(dir / f);
  }
  static void expect_cleared(const std::filesystem::path& dir) {
    // symlink_status looks at the entry itself. A plain exists follows links and would report a
    // dangling link as gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "WebKitCache")));
    for (const char* f : {"hsts-storage.sqlite", "hsts-storage.sqlite-wal", "hsts-storage.sqlite-shm",
                          "hsts-storage.sqlite-journal"})
      EXPECT_FALSE(std::filesystem::exists(dir / f)) << f;
    EXPECT_TRUE(std::filesystem::exists(dir / "config.json"));
  }
};

// With both variables set, only the folder below XDG_DATA_HOME is cleared, and the filled one
// below HOME stays as it was.
TEST_F(StaleWebviewData, XdgDataHomeIsTheBase) {
  env.vars["XDG_DATA_HOME"] = (tmp / "xdg").string();
  env.vars["HOME"] = (tmp / "home").string();
  auto dir = make_data_dir(tmp / "xdg");
  auto other = make_data_dir(tmp / "home" / ".local" / "share");
  fill(dir);
  fill(other);
  clear_stale_webview_data(system);
  expect_cleared(dir);
  EXPECT_TRUE(std::filesystem::exists(other / "hsts-storage.sqlite"));
}

TEST_F(StaleWebviewData, EmptyXdgDataHomeFallsBackToHome) {
  // An empty value counts as unset here, so the base becomes .local/share below HOME.
  env.vars["XDG_DATA_HOME"] = "";
  env.vars["HOME"] = (tmp / "home").string();
  auto dir = make_data_dir(tmp / "home" / ".local" / "share");
  fill(dir);
  clear_stale_webview_data(system);
  expect_cleared(dir);
}

TEST_F(StaleWebviewData, NeitherVariableRemovesNothing) {
  EXPECT_EQ(webview_data_dir(system), std::nullopt);
  clear_stale_webview_data(system);  // must not touch anything (and must not crash)
}

TEST_F(StaleWebviewData, MissingDataFolderIsNotCreated) {
  env.vars["XDG_DATA_HOME"] = (tmp / "xdg").string();
  // Clearing must not create the base folder as a side effect.
  clear_stale_webview_data(system);
  EXPECT_FALSE(std::filesystem::exists(tmp / "xdg"));
}

TEST_F(StaleWebviewData, WebKitCacheAsPlainFileStaysOthersGo) {
  env.vars["XDG_DATA_HOME"] = tmp.path().string();
  auto dir = make_data_dir(tmp.path());
  // Only the cache as a folder is removed. A plain file of that name stays, and it must not keep
  // the hsts files from being deleted.
  touch(dir / "WebKitCache");
  touch(dir / "hsts-storage.sqlite");
  touch(dir / "hsts-storage.sqlite-wal");
  clear_stale_webview_data(system);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "WebKitCache"));
  EXPECT_FALSE(std::filesystem::exists(dir / "hsts-storage.sqlite"));
  EXPECT_FALSE(std::filesystem::exists(dir / "hsts-storage.sqlite-wal"));
}

TEST_F(StaleWebviewData, SymlinkedWebKitCacheLosesOnlyTheLink) {
  env.vars["XDG_DATA_HOME"] = tmp.path().string();
  auto dir = make_data_dir(tmp.path());
  std::filesystem::create_directories(tmp / "elsewhere");
  touch(tmp / "elsewhere" / "keep");
  // A recursive delete through the link would empty the folder it points to; only the link itself
  // may go.
  std::filesystem::create_directory_symlink(tmp / "elsewhere", dir / "WebKitCache");
  clear_stale_webview_data(system);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "WebKitCache")));
  EXPECT_TRUE(std::filesystem::exists(tmp / "elsewhere" / "keep"));
}

TEST_F(StaleWebviewData, DanglingSymlinkAndFolderNamedLikeHstsFileAreLeft) {
  env.vars["XDG_DATA_HOME"] = tmp.path().string();
  auto dir = make_data_dir(tmp.path());
  // The target does not exist, so the link leads to no folder and is left in place, unlike the
  // link in the test above.
  std::filesystem::create_directory_symlink(tmp / "gone", dir / "WebKitCache");
  // A folder with the name of an hsts file is kept along with its content. The -shm file next to
  // it still has to go, so one odd entry does not end the clearing.
  std::filesystem::create_directories(dir / "hsts-storage.sqlite" / "inner");
  touch(dir / "hsts-storage.sqlite-shm");
  clear_stale_webview_data(system);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "WebKitCache"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "hsts-storage.sqlite" / "inner"));
  EXPECT_FALSE(std::filesystem::exists(dir / "hsts-storage.sqlite-shm"));
}

// ---- failed start ----

TEST(RunFailure, WritesUninitialisedLogLineAndExits101) {
  // The child starts afresh, so an error log set up by an earlier test of this process does not count.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The call runs in a child process, since it ends the process it runs in. Both the exit code 101
  // and the line on stderr must match; the text is a regular expression, hence the escaped
  // brackets and dot.
  EXPECT_EXIT(
      report_run_failure("Fenster fehlt"), ::testing::ExitedWithCode(101),
      "\\[error_log:uninit\\]\\[app\\.run\\] Anwendung konnte nicht ausgeführt werden: Fenster fehlt");
}

}  // namespace
}  // namespace trevanto::app
