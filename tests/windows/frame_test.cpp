// The program's start and end on the offscreen platform: the instance guard, -D and @, a
// missing project file, engine messages and a failed probe at start-up, the exit question
// with the settings saved, the set-up tool; the frame's menus, bars and status bar; the
// application's commands and their enablers; tiling.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAction>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QLockFile>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include "engine/settings.h"
#include "engine/state_file.h"
#include "target/breakpoints.h"
#include "target/trace.h"
#include "windows/app.h"
#include "windows/layout.h"
#include "windows/memo_window.h"
#include "windows/status_bar.h"
#include "windows/tiling.h"
#include "windows/version.h"
#include "windows/window_harness.h"

namespace zl::win::test {
namespace {

using shell::BoxAnswer;

QStringList FilesHere() {
  return QDir::current().entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

// ---- the entry ----

TEST(WindowOptions, TakenFromWholeArguments) {
  struct Case {
    std::vector<std::string> arguments;
    std::string directory;
    std::optional<std::string> response;
    std::vector<std::string> rest;
    bool quote_error;
  } cases[] = {
      {{"-d", "my dir", "@opts.rsp", "-XG"}, "my dir", "opts.rsp", {"-XG"}, false},
      {{"-Dx@y", "@", "r"}, "x@y", "r", {}, false},
      {{"my-data.elf", "a@b"}, "", std::nullopt, {"my-data.elf", "a@b"}, false},  // never inside another argument
      {{"-D\"quoted dir\""}, "quoted dir", std::nullopt, {}, false},
      {{"-Done", "-Dtwo", "@a", "@b"}, "one", "a", {"-Dtwo", "@b"}, false},  // the first of each counts
      {{"-PRB0", "@\"open"}, "", std::nullopt, {"-PRB0"}, true},
  };
  for (const Case& c : cases) {
    WindowOptions o = TakeWindowOptions(c.arguments);
    EXPECT_EQ(o.quote_error, c.quote_error) << c.arguments[0];
    if (c.quote_error) continue;
    EXPECT_EQ(o.directory, c.directory) << c.arguments[0];
    EXPECT_EQ(o.response_file, c.response) << c.arguments[0];
    EXPECT_EQ(o.engine_arguments, c.rest) << c.arguments[0];
  }
}

TEST(WindowOptions, ResponseFileLineEndsBecomeBlanks) {
  EXPECT_EQ(ResponseFileText("-XG\r\n-TAB4\r\n\x1a"), "-XG  -TAB4  ");
  EXPECT_EQ(ResponseFileText("-XG\n-TAB4\r-Q"), "-XG -TAB4 -Q");
  EXPECT_EQ(ResponseFileText("-SD\xe6\xbc\xa2"), "-SD\x8a\xbf");  // UTF-8 text comes to the engine as CP932
  EXPECT_EQ(ResponseFileText(""), "");
}

class EntryTest : public WindowTest {
 protected:
  // The entry as the program runs it; run gets the frame on the screen.
  int Run(const QStringList& arguments) {
    return RunApplication(arguments, [this](ZLFrame&) {
      opened_ = true;
      return 7;
    });
  }
  bool opened_ = false;
};

// The frame's first show makes the trace unavailable in the engine's own settings word: the
// History window's button is off and the trace commands refuse until the word is rewritten.
TEST_F(WindowTest, TheTraceIsUnavailableInTheEnginesWordOnceTheWindowsExist) {
  Open();
  EXPECT_FALSE(host::TraceAvailable());
  EXPECT_NE(g_trace.TraceSettingsWord & kTraceUnavailable, 0);
  std::string error(host::StringBytes(kMsgCommandError + 1));
  error.erase(0, error.find_first_not_of("\n "));
  Command(QStringLiteral("TS"));
  Settle();
  bool refused = false;
  for (const std::string& row : Rows()) refused |= row.find(error) != std::string::npos;
  EXPECT_TRUE(refused) << error;
  g_trace.TraceSettingsWord &= static_cast<uint16_t>(~kTraceUnavailable);
  EXPECT_TRUE(host::TraceAvailable());
}

TEST_F(EntryTest, DirectoryAndResponseFileShapeTheStartUpText) {
  QDir().mkdir(QStringLiteral("work dir"));
  CopySampleConfig(QStringLiteral("work dir"));
  WriteFile(QStringLiteral("work dir/") + QString::fromLatin1(kProjectFileName),
            TestProjectFile({500, 300}, {700, 600}));
  WriteFile(QStringLiteral("work dir/opts.rsp"), "-TAB4\r\n-XG\r\n\x1a");
  EXPECT_EQ(Run({QStringLiteral("-d"), QStringLiteral("work dir"), QStringLiteral("@opts.rsp"), QStringLiteral("-Q")}),
            7);
  EXPECT_TRUE(opened_);
  EXPECT_TRUE(QDir::currentPath().endsWith(QStringLiteral("/work dir")));
  EXPECT_EQ(g_windows.StartupText, " -Q -TAB4  -XG   ");
  EXPECT_EQ(g_settings.startup.TabWidth, 4);
  EXPECT_TRUE(host::SetupOnFailureOption());
}

TEST_F(EntryTest, OptionErrorsEndTheStart) {
  EXPECT_EQ(Run({QStringLiteral("-D\"open")}), -1);
  EXPECT_EQ(Run({QStringLiteral("-Dno such dir")}), -1);
  ASSERT_EQ(services_.boxes.size(), 2u);
  EXPECT_EQ(services_.boxes[0].text, QStringLiteral("-D\"open"));
  EXPECT_EQ(services_.boxes[0].caption, QStringLiteral("OPTION ERROR"));
  EXPECT_EQ(services_.boxes[1].text, QStringLiteral("Can't Open no such dir"));
  EXPECT_FALSE(opened_);
  EXPECT_FALSE(host::EngineStarted());
}

// The window program holds the folder's state-file lock as zelmaro-cli does: while it runs,
// another session cannot take it; started while another holds it, it says so at its start
// and does not write the state file.
TEST_F(EntryTest, TheFolderLockIsTakenAndASecondSessionLeavesTheStateFile) {
  auto try_lock = [] {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  };
  std::string notice(host::StringBytes(kMsgStateFileHeldElsewhere + 1));
  notice.erase(0, notice.find_first_not_of("\n "));
  auto shown = [&](ZLFrame& frame) {
    QCoreApplication::processEvents();
    TCMDWindow* command = frame.command_window();
    for (int r = 0; r < command->rows(); ++r) {
      const int length = command->FormatLine(r);
      if (std::string(reinterpret_cast<const char*>(g_line.text.data()), static_cast<size_t>(length)).find(notice) !=
          std::string::npos)
        return true;
    }
    return false;
  };

  WriteFile(QString::fromLatin1(kProjectFileName), TestProjectFile({500, 300}, {700, 600}));
  bool locked_out = false, noticed = true;
  EXPECT_EQ(RunApplication({}, [&](ZLFrame& frame) {
              const int other = try_lock();
              locked_out = other < 0;
              if (other >= 0) ::close(other);
              noticed = shown(frame);
              return 7;
            }),
            7);
  EXPECT_TRUE(locked_out) << "another session could lock the folder";
  EXPECT_FALSE(noticed);

  ResetEverything();
  const int first = try_lock();
  ASSERT_GE(first, 0);
  noticed = false;
  EXPECT_EQ(RunApplication({}, [&](ZLFrame& frame) {
              noticed = shown(frame);
              return 7;
            }),
            7);
  ::close(first);
  EXPECT_TRUE(noticed) << notice;
  EXPECT_FALSE(SaveStateFile(false));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(std::string(host::StateFileName()))));
}

TEST_F(EntryTest, ASecondInstanceIsRefused) {
  QTemporaryDir runtime;
  QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  // The first instance holds the lock in the user's runtime directory.
  QLockFile first(runtime.filePath(QStringLiteral("ZELMARO-QM32X.lock")));
  ASSERT_TRUE(first.tryLock(0));
  services_.real_lock = true;
  int status = Run({});
  qputenv("XDG_RUNTIME_DIR", saved);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(static_cast<uint8_t>(status), 255);  // the process's exit status
  ASSERT_EQ(services_.boxes.size(), 1u);
  EXPECT_EQ(services_.boxes[0].text, QStringLiteral("すでにZELMAROが起動しています"));
  EXPECT_EQ(services_.boxes[0].caption, QStringLiteral("ZELMARO ERROR"));
  EXPECT_FALSE(opened_);
  EXPECT_FALSE(host::EngineStarted());
}

TEST_F(EntryTest, WithoutAProjectFileNothingStartsAndNothingIsWritten) {
  WriteFile(QStringLiteral("ZLXQM32X.CFG"), "MAP 80000000,807FFFFF\n");
  probetest::ClearCallLog();
  EXPECT_EQ(Run({}), 1);
  EXPECT_FALSE(opened_);
  ASSERT_EQ(services_.boxes.size(), 1u);
  EXPECT_EQ(services_.boxes[0].text, QStringLiteral("Can't Open ZLXQM32X.ZPJ"));
  EXPECT_EQ(services_.boxes[0].caption, QStringLiteral("ZELMARO ERROR"));
  EXPECT_FALSE(host::EngineStarted());
  EXPECT_EQ(g_core.switches, 0u);
  EXPECT_TRUE(probetest::CallLog().empty());  // the probe was not opened
  EXPECT_EQ(FilesHere(), QStringList{QStringLiteral("ZLXQM32X.CFG")});
  EXPECT_TRUE(services_.processes.empty());
}

TEST_F(EntryTest, AFailedProbeEndsTheStart) {
  WriteFile(QString::fromLatin1(kProjectFileName), TestProjectFile({500, 300}, {700, 600}));
  EXPECT_EQ(Run({QStringLiteral("-PRB1")}), 1);  // only the simulated interface 0 exists
  ASSERT_EQ(services_.boxes.size(), 1u);
  EXPECT_TRUE(services_.boxes[0].text.endsWith(QStringLiteral("\nExit ZELMARO")));
  EXPECT_FALSE(opened_);
  EXPECT_FALSE(host::EngineStarted());
}

TEST_F(EntryTest, AnEngineMessageAtStartUpOffersToEnd) {
  WriteFile(QString::fromLatin1(kProjectFileName), TestProjectFile({500, 300}, {700, 600}));
  services_.answers = {BoxAnswer::kCancel};
  EXPECT_EQ(Run({QStringLiteral("-C")}), 7);  // an option error of the engine; Cancel goes on
  EXPECT_TRUE(opened_);
  ASSERT_EQ(services_.boxes.size(), 1u);
  EXPECT_TRUE(services_.boxes[0].text.endsWith(QStringLiteral("\nZELMAROを終了してもよいですか？")));
  EXPECT_EQ(services_.boxes[0].buttons, shell::BoxButtons::kOkCancel);

  // OK ends the program; with -Q the set-up tool starts, without the model switch.
  ResetEverything();
  services_.boxes.clear();
  opened_ = false;
  services_.answers = {BoxAnswer::kOk};
  EXPECT_EQ(Run({QStringLiteral("-Q"), QStringLiteral("-C")}), 1);
  EXPECT_FALSE(opened_);
  ASSERT_EQ(services_.processes.size(), 1u);
  EXPECT_EQ(services_.processes[0].arguments,
            QStringList{QDir::current().absoluteFilePath(QString::fromLatin1(kProjectFileName))});
}

// ---- the frame ----

class FrameTest : public WindowTest {
 protected:
  QStringList MenuTitles() const {
    QStringList titles;
    for (QAction* a : frame_->menuBar()->actions()) titles << a->text();
    return titles;
  }
  shell::CommandEnabler Query(int id) { return frame_->router().Query(id); }
};

TEST_F(FrameTest, MenusBarsAndHints) {
  Open();
  EXPECT_EQ(MenuTitles(), (QStringList{"ﾌｧｲﾙ(&F)", "編集(&E)", "検索(&S)", "表示(&V)", "実行(&R)", "ｺﾏﾝﾄﾞ(&C)",
                                       "ｳｲﾝﾄﾞｳ(&W)", "設定(&O)", "ﾍﾙﾌﾟ(&H)"}));
  QAction* load = frame_->router().Action(406);
  EXPECT_EQ(load->statusTip(), QStringLiteral("ﾌﾟﾛｸﾞﾗﾑをﾛｰﾄﾞします"));
  EXPECT_EQ(load->toolTip(), QStringLiteral("ﾛｰﾄﾞ"));
  QToolBar* tools = frame_->app().tool_bar();
  EXPECT_TRUE(tools->actions().contains(load));
  EXPECT_EQ(frame_->toolBarArea(tools), Qt::TopToolBarArea);
  EXPECT_FALSE(frame_->status().isHidden());

  // The Memo window's own edit pop-ups replace the frame's; its "メモ" goes in the middle.
  auto* memo = new TMemoWindow(frame_->client(), QString());
  memo->sub_window()->show();
  frame_->client()->setActiveSubWindow(memo->sub_window());
  EXPECT_EQ(MenuTitles(), (QStringList{"ﾌｧｲﾙ(&F)", "編集(&E)", "検索(&S)", "表示(&V)", "実行(&R)", "メモ(&M)",
                                       "ｳｲﾝﾄﾞｳ(&W)", "設定(&O)", "ﾍﾙﾌﾟ(&H)"}));
  EXPECT_TRUE(frame_->menuBar()->actions()[1]->menu()->actions().contains(frame_->router().Action(24321)));
}

TEST_F(FrameTest, TheEnablersFollowTheState) {
  Open();
  // The rules, from the state.
  struct Case {
    bool running, busy, inspect;
    int active;
    CommandConditions expected;
  } cases[] = {
      {false, false, false, kCommandWindow, {true, true, false, false}},
      {false, false, false, kCodeWindow, {true, true, true, false}},
      {false, false, true, kCode1Window, {true, false, false, false}},
      {true, false, false, kCodeWindow, {false, false, false, true}},
      {false, true, false, kCodeWindow, {false, false, false, true}},
  };
  for (const Case& c : cases) {
    CommandConditions got = DeriveConditions(c.running, c.busy, c.inspect, c.active);
    EXPECT_EQ(got.idle, c.expected.idle);
    EXPECT_EQ(got.run_ready, c.expected.run_ready);
    EXPECT_EQ(got.code_run_ready, c.expected.code_run_ready);
    EXPECT_EQ(got.stoppable, c.expected.stoppable);
  }
  // The commands, through the routing.
  EXPECT_TRUE(Query(411).enabled);   // go
  EXPECT_FALSE(Query(412).enabled);  // come: no Code window is active
  EXPECT_FALSE(Query(416).enabled);  // nothing runs
  EXPECT_FALSE(Query(407).enabled);  // no program named
  EXPECT_TRUE(Query(518).enabled);   // the cache dialog: idle
  EXPECT_FALSE(Query(539).enabled);  // the trace is unavailable
  TZLWindow inspect(frame_->client(), QStringLiteral("inspect"), kInspectWindow);
  g_windows.InspectWindowChain = &inspect;
  EXPECT_FALSE(Query(411).enabled);  // an open Inspect window holds the run commands
  EXPECT_TRUE(Query(406).enabled);
  g_windows.InspectWindowChain = nullptr;
  g_windows.ActiveWindowKind = kCodeWindow;
  EXPECT_TRUE(Query(412).enabled);
  EXPECT_TRUE(Query(417).enabled);
  g_windows.ActiveWindowKind = kCommandWindow;
  g_core.CoreStatus |= kCoreStatusBusyBit;
  EXPECT_TRUE(Query(416).enabled);
  EXPECT_FALSE(Query(406).enabled);
  EXPECT_FALSE(Query(518).enabled);
  g_core.CoreStatus &= ~kCoreStatusBusyBit;
  // Check marks.
  EXPECT_TRUE(Query(419).checked);  // hints when the pointer rests
  frame_->router().Execute(419);
  EXPECT_FALSE(Query(419).checked);
  EXPECT_FALSE(Query(405).checked);
  frame_->router().Execute(405);
  EXPECT_TRUE(Query(405).checked);
  EXPECT_TRUE(Query(32041).checked);
}

TEST_F(FrameTest, ClosingAsksSavesTheSettingsAndEndsTheEngine) {
  Open();
  Command("PF 'kept'");
  const std::string before = ReadFile(QString::fromLatin1(kProjectFileName));
  services_.answers = {BoxAnswer::kCancel};
  EXPECT_FALSE(frame_->close());
  EXPECT_EQ(services_.boxes.back().text, QStringLiteral("ＺＥＬＭＡＲＯを終了します"));
  EXPECT_EQ(services_.boxes.back().caption, QStringLiteral("Exit ZELMARO"));
  EXPECT_EQ(host::InterpreterState(), 0);
  EXPECT_EQ(ReadFile(QString::fromLatin1(kProjectFileName)), before);  // nothing saved
  EXPECT_TRUE(frame_->isVisible());

  // The tool bar goes to the left, hidden: it is saved as hidden at the top.
  frame_->router().Execute(420);
  EXPECT_EQ(frame_->toolBarArea(frame_->app().tool_bar()), Qt::LeftToolBarArea);
  frame_->router().Execute(32041);
  // A message still waiting does not keep the engine from saving its state.
  g_output.pending_message = 1;
  services_.answers = {BoxAnswer::kOk};
  EXPECT_TRUE(frame_->close());
  std::string after = ReadFile(QString::fromLatin1(kProjectFileName));
  EXPECT_NE(after.find("\r\nTool Bar=4,406,407,-1,411"), std::string::npos);
  EXPECT_NE(after.find("\r\n%DIR\r\n@Current\r\n"), std::string::npos);
  EXPECT_TRUE(ReadFile(QStringLiteral("ZLXQM32X.DAT")).find("PF 'kept'") != std::string::npos);
  EXPECT_TRUE(host::Parked());
  EXPECT_TRUE(services_.processes.empty());
}

TEST_F(FrameTest, TheSetUpCommandEndsTheProgramAndStartsTheTool) {
  Open();
  g_windows.ProgramDirectory = "/opt/zelmaro/";
  services_.answers = {BoxAnswer::kOk, BoxAnswer::kOk};  // the set-up question, then the exit question
  services_.process_starts = false;
  frame_->router().Execute(511);
  ASSERT_EQ(services_.processes.size(), 1u);
  const auto& p = services_.processes[0];
  QString program_dir = QStringLiteral("/opt/zelmaro/");
  EXPECT_EQ(p.program, program_dir + QStringLiteral("zlxsetup"));
  EXPECT_EQ(p.arguments, (QStringList{QStringLiteral("/QM4X"),
                                      QDir::current().absoluteFilePath(QString::fromLatin1(kProjectFileName))}));
  EXPECT_EQ(p.directory, program_dir);
  EXPECT_EQ(services_.boxes.back().text, QStringLiteral("ZLXSETUP.EXEが実行できませんでした"));
  EXPECT_FALSE(frame_->isVisible());
}

TEST_F(FrameTest, UserLayoutsAndRequestTwentyFourMoveTheWindows) {
  Open();
  QMdiSubWindow* sub = Cmd()->sub_window();
  sub->setGeometry(10, 20, 400, 250);
  frame_->router().Execute(427);  // save user layout 1
  sub->setGeometry(50, 60, 300, 200);
  frame_->router().Execute(424);  // load it
  EXPECT_EQ(sub->geometry(), QRect(10, 20, 400, 250));
  // Ctrl+0 and request 24 go back to the start-up layout.
  QTest::keyClick(Cmd(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(sub->geometry(), QRect(0, 0, 760, 420));
  sub->setGeometry(50, 60, 300, 200);
  g_gui_request.CoreRequest = kReqReloadLayout;
  ServiceCoreRequest();
  EXPECT_EQ(sub->geometry(), QRect(0, 0, 760, 420));
  // A layout read that finds no file says so and goes on.
  QFile::remove(QString::fromLatin1(kProjectFileName));
  frame_->router().Execute(425);
  EXPECT_EQ(services_.boxes.back().text, QStringLiteral("Can't Open ZLXQM32X.ZPJ"));
  EXPECT_EQ(host::QuitFlagWord(), 0);
}

TEST_F(FrameTest, LoadingAProgram) {
  Open();
  g_project.DebugFileDirectory = "/opt/programs";
  services_.file_name = QStringLiteral("/opt/programs/none.elf");
  frame_->router().Execute(406);
  EXPECT_EQ(services_.file_directory, QStringLiteral("/opt/programs"));
  // The configured filter, the cross compilers' ELF files and any file; with nothing loaded
  // yet the dialog opens on the ELF files.
  EXPECT_EQ(services_.file_filters, (QStringList{QStringLiteral("ELF ﾌｧｲﾙ (*.elf)"), QStringLiteral("実行ﾌｧｲﾙ (*.OUT)"),
                                                 QStringLiteral("すべてのﾌｧｲﾙ (*)")}));
  // A load that fails: the engine's reason in the load error box, taken from the status bar.
  ASSERT_EQ(services_.boxes.size(), 1u) << BoxTexts();
  EXPECT_EQ(services_.boxes[0].caption, QStringLiteral("ﾛｰﾄﾞｴﾗｰ"));
  EXPECT_EQ(services_.boxes[0].text, QStringLiteral("指定ファイルがありません"));
  EXPECT_EQ(host::ErrorWord(), 0);
  EXPECT_FALSE(frame_->router().Query(407).enabled);  // nothing loaded to load again

  // A real program loads: no box, the PC at its entry, and Reload (the R button) can act.
  services_.file_name = QStringLiteral(ZL_TEST_BINARY_DIR "/tests/fixtures/elf/programs/gcc-el.elf");
  frame_->router().Execute(406);
  EXPECT_EQ(services_.boxes.size(), 1u) << BoxTexts();
  EXPECT_EQ(host::TargetPc(), 0x80020600u);  // the simulator starts at 0x80000000
  frame_->router().RunEnablers();
  EXPECT_TRUE(frame_->router().Action(407)->isEnabled());
  frame_->router().Execute(407);
  EXPECT_EQ(services_.boxes.size(), 1u) << BoxTexts();
  // The board example: a good load that registers the system-call entry says so in the
  // status bar (the second style), without a box.
  services_.file_name = QStringLiteral(ZL_TEST_BINARY_DIR "/tests/fixtures/run/hello.elf");
  services_.status.clear();
  frame_->router().Execute(406);
  EXPECT_EQ(services_.boxes.size(), 1u) << BoxTexts();
  Tick(2);
  ASSERT_FALSE(services_.status.empty());
  EXPECT_EQ(services_.status.front(),
            std::make_pair(QStringLiteral("Sysc ON：velda_syscallを登録しました"), int{shell::kStatusDetail}));
  // A program whose debugging information is only partly read loads, and the box says why
  // (the reason, not a general "bad data").
  services_.file_name = QStringLiteral(ZL_TEST_BINARY_DIR "/tests/fixtures/run/prog.elf");
  frame_->router().Execute(406);
  ASSERT_EQ(services_.boxes.size(), 2u) << BoxTexts();
  EXPECT_EQ(services_.boxes[1].text, QStringLiteral("デバッグ情報のフォーマットが不正です"));
  EXPECT_EQ(host::TargetPc(), 0x80001050u);

  // A program for the flash whose sector erase fails: the box names the device's error.
  ASSERT_EQ(std::system("printf '.text\\n.globl _start\\n_start: .word 0x12345678\\n' | mipsel-linux-gnu-as -o flash.o - && "
                        "mipsel-linux-gnu-ld -Ttext=0xBFE00000 -e _start -o flash.elf flash.o"),
            0);
  probetest::FailNextFlashErase();
  services_.file_name = QDir::current().absoluteFilePath(QStringLiteral("flash.elf"));
  frame_->router().Execute(406);
  ASSERT_EQ(services_.boxes.size(), 3u) << BoxTexts();
  EXPECT_EQ(services_.boxes[2].text, QStringLiteral("Flash ROM Device Error!"));

  // A name with a line end would split the engine's line: refused.
  services_.file_name = QStringLiteral("evil\nD 0");
  frame_->router().Execute(406);
  EXPECT_EQ(services_.boxes.back().text, QStringLiteral("Can't Open evil\\nD 0"));
  EXPECT_EQ(services_.boxes.back().caption, QStringLiteral("ﾛｰﾄﾞｴﾗｰ"));
  EXPECT_FALSE(host::PendingInputActive());
}

TEST_F(FrameTest, TheFileDialogMatchesExtensionsIgnoringCase) {
  Open("-XCW");  // the ELF tool chain: *.ELF and *.OUT
  QDir().mkdir(QStringLiteral("progs"));
  for (const char* name : {"progs/hello.elf", "progs/BOOT.OUT", "progs/notes.txt"})
    WriteFile(QString::fromLatin1(name), "x");
  g_project.DebugFileDirectory = QDir::current().absoluteFilePath(QStringLiteral("progs")).toStdString();
  shell::Services real;
  QStringList shown;
  // The dialog is driven once it is the modal window (it may take events while it is built).
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    driver.stop();
    auto* model = dialog->findChild<QFileSystemModel*>();
    QModelIndex root = model->index(dialog->directory().absolutePath());
    // The directory is read on a thread of the model's own: its rows come as events.
    while (model->rowCount(root) == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QAbstractItemModel* visible = view->model();
    QModelIndex shown_root = view->rootIndex();
    for (int i = 0; i < visible->rowCount(shown_root); ++i) shown << visible->index(i, 0, shown_root).data().toString();
    // The name as typed (the view's selection follows the model's loading).
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("hello.elf"));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  driver.start(0);
  QString chosen =
      real.OpenFileName(frame_.get(), QStringLiteral("ﾛｰﾄﾞ"), QString::fromStdString(g_project.DebugFileDirectory),
                        {QStringLiteral("実行ﾌｧｲﾙ (*.ELF *.OUT)")}, 1034);
  shown.sort();
  EXPECT_EQ(shown, (QStringList{QStringLiteral("BOOT.OUT"), QStringLiteral("hello.elf")}));
  EXPECT_TRUE(chosen.endsWith(QStringLiteral("progs/hello.elf")));
}

TEST_F(FrameTest, TheFontCommandGivesTheActiveWindowItsFont) {
  Open();
  QFont font(QStringLiteral("Noto Sans Mono CJK JP"));
  font.setPixelSize(20);
  font.setWeight(QFont::Bold);
  services_.font = font;
  frame_->router().Execute(403);
  const WindowLayoutRecord& r = Cmd()->record();
  EXPECT_EQ(r.font_height, -20);
  EXPECT_EQ(r.font_weight, 700);
  EXPECT_EQ(r.face, "Noto Sans Mono CJK JP");
  EXPECT_EQ(Cmd()->line_height(), QFontMetrics(FontOf(r)).height());
}

TEST_F(FrameTest, TheStatusBarColoursItsModes) {
  Open();
  TZLStatusBar& bar = frame_->status();
  struct Case {
    int mode;
    QColor face;
  } cases[] = {{shell::kStatusMessage, Qt::red}, {shell::kStatusDetail, Qt::yellow}};
  for (const Case& c : cases) {
    bar.SetText(QStringLiteral("text"), c.mode);
    QImage image = bar.message_gadget()->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() - 4, image.height() / 2), c.face) << c.mode;
  }
  // A text mixing Japanese with an underscore shows the underscore (blue on yellow) whole.
  const QString text = QString::fromUtf8("Sysc ON：velda_syscallを登録しました");
  bar.SetText(text, shell::kStatusDetail);
  {
    QImage shown = bar.message_gadget()->grab().toImage();
    const QFontMetrics metrics(bar.message_gadget()->font());
    const int left = 3 + metrics.horizontalAdvance(text.left(text.indexOf(QLatin1Char('_'))));
    const int right = left + metrics.horizontalAdvance(QLatin1Char('_'));
    int inked = 0;
    for (int x = left + 1; x < right - 1; ++x)
      for (int y = 1; y < shown.height() - 1; ++y) inked += shown.pixelColor(x, y) != QColor(Qt::yellow);
    EXPECT_GE(inked, right - left - 2) << "the underscore is cut off";
  }
  bar.SetText(QStringLiteral("legend"), shell::kStatusLegend);
  QImage image = bar.message_gadget()->grab().toImage();
  EXPECT_EQ(image.pixelColor(image.width() - 4, image.height() / 2), bar.palette().color(QPalette::Button));

  // A menu hint ends an engine detail text; the timer shows the next word afresh.
  g_timer.ShownStatusWord = 0x2000;
  bar.showMessage(QStringLiteral("a hint"));
  EXPECT_TRUE(bar.HintShown());
  EXPECT_EQ(g_timer.ShownStatusWord, 0);
}

TEST_F(FrameTest, HintsOnRestOrOnPress) {
  Open();
  QToolBar* tools = frame_->app().tool_bar();
  QWidget* button = tools->widgetForAction(frame_->router().Action(406));
  auto hint_over = [&] {
    frame_->statusBar()->clearMessage();
    QStatusTipEvent tip(QStringLiteral("ﾌﾟﾛｸﾞﾗﾑをﾛｰﾄﾞします"));
    QCoreApplication::sendEvent(button, &tip);
    return frame_->statusBar()->currentMessage();
  };
  EXPECT_EQ(hint_over(), QStringLiteral("ﾌﾟﾛｸﾞﾗﾑをﾛｰﾄﾞします"));
  frame_->router().Execute(419);  // hints only while a button is pressed
  EXPECT_EQ(frame_->app().hint_mode(), kHintOnPress);
  EXPECT_EQ(hint_over(), QString());
  QTest::mousePress(button, Qt::LeftButton);
  EXPECT_EQ(frame_->statusBar()->currentMessage(), QStringLiteral("ﾌﾟﾛｸﾞﾗﾑをﾛｰﾄﾞします"));
  QTest::mouseRelease(button, Qt::LeftButton);
  EXPECT_EQ(frame_->statusBar()->currentMessage(), QString());
  // The choice is kept in the project file at the end.
  ProjectState saved;
  StoreBarState(saved);
  EXPECT_EQ(saved.HintFlag, 1);
}

TEST_F(FrameTest, AMaximisedFrameKeepsItsRestoredEdges) {
  Open("", QSize(400, 300), "Frame Window=[0,10,900,700],2,0,[100,700,0],0,[-15,0,400,0,0,0,0,49,128],X\r\n");
  EXPECT_TRUE(frame_->isMaximized());
  EXPECT_EQ(frame_->normalGeometry().left(), 100);
  EXPECT_EQ(frame_->normalGeometry().width(), 600);
}

TEST(ToolButtons, EveryButtonHasItsHintAndPicture) {
  for (int32_t id : kAvailableToolButtons) {
    if (id == kToolSeparator) continue;
    QAction action;
    action.setData(id);
    DecorateAction(&action);
    EXPECT_FALSE(action.statusTip().isEmpty()) << id;
    EXPECT_FALSE(action.toolTip().isEmpty()) << id;
    EXPECT_NE(action.statusTip(), action.toolTip()) << id;  // a long and a short text
    EXPECT_FALSE(action.icon().isNull()) << id;
  }
  for (int32_t id : kDefaultToolButtons)
    EXPECT_NE(std::find(kAvailableToolButtons.begin(), kAvailableToolButtons.end(), id), kAvailableToolButtons.end())
        << id;
  EXPECT_EQ(HelpContextOf(0x21), 90);  // code 0xA1
  EXPECT_EQ(HelpContextOf(0x7F), 1401);
  EXPECT_EQ(HelpContextOf(200), 1401);  // beyond the table: the general topic
}

TEST(Version, TheProductNameLosesItsQuotes) {
  EXPECT_EQ(ZLVer({"\"ZEL\"MARO\"", "1.2", std::nullopt}).GetProductName(), "ZELMARO");
  EXPECT_EQ(ZLVer({std::nullopt, std::nullopt, std::nullopt}).GetProductName(), std::nullopt);
}

// ---- tiling ----

TEST(Tiling, ColumnsByTheMainGroup) {
  const int W = 900, H = 600;
  struct Case {
    const char* what;
    std::vector<int> kinds;
    std::vector<QRect> rects;
    int register_width = 0;  // what the Register window's names and values take
  } cases[] = {
      {"Register and Stack: one column, side by side",
       {kRegisterWindow, kStackWindow},
       {QRect(0, 0, 450, 600), QRect(450, 0, 450, 600)}},
      {"five main windows and four others: three columns",
       {kCodeWindow, kCode1Window, kCommandWindow, kWatchWindow, kMemoryWindow, kRegisterWindow, kStackWindow,
        kLocalWindow, kBacktraceWindow},
       {QRect(0, 0, 450, 200), QRect(0, 200, 450, 100), QRect(0, 300, 450, 100), QRect(0, 400, 450, 100),
        QRect(0, 500, 450, 100), QRect(450, 0, 112, 600), QRect(562, 0, 113, 600), QRect(675, 0, 225, 300),
        QRect(675, 300, 225, 300)}},
      {"a Code window alone in its column",
       {kCodeWindow, kRegisterWindow},
       {QRect(0, 0, 585, 600), QRect(585, 0, 315, 600)}},
      {"main windows only: one column",
       {kCommandWindow, kWatchWindow},
       {QRect(0, 0, 900, 300), QRect(0, 300, 900, 300)}},
      {"nothing", {}, {}},
      {"a Register window that needs more than half its column takes its own row",
       {kCodeWindow, kCommandWindow, kRegisterWindow, kLocalWindow},
       {QRect(0, 0, 585, 400), QRect(0, 400, 585, 200), QRect(585, 0, 315, 300), QRect(585, 300, 315, 300)},
       200},
      {"a column too narrow for the Register window's values widens, the widest column giving",
       {kCodeWindow, kCode1Window, kCommandWindow, kWatchWindow, kMemoryWindow, kRegisterWindow, kStackWindow,
        kLocalWindow, kBacktraceWindow},
       {QRect(0, 0, 375, 200), QRect(0, 200, 375, 100), QRect(0, 300, 375, 100), QRect(0, 400, 375, 100),
        QRect(0, 500, 375, 100), QRect(375, 0, 300, 300), QRect(375, 300, 300, 300), QRect(675, 0, 225, 300),
        QRect(675, 300, 225, 300)},
       300},
      {"a Register window that its half of the column holds stands beside the next",
       {kCodeWindow, kCommandWindow, kRegisterWindow, kLocalWindow},
       {QRect(0, 0, 585, 400), QRect(0, 400, 585, 200), QRect(585, 0, 157, 600), QRect(742, 0, 158, 600)},
       150},
  };
  for (const Case& c : cases) {
    std::vector<TilePlacement> placed = TileLayout(c.kinds, W, H, c.register_width);
    ASSERT_EQ(placed.size(), c.rects.size()) << c.what;
    for (size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(placed[i].kind, c.kinds[i]) << c.what;
      EXPECT_EQ(placed[i].rect, c.rects[i]) << c.what << " window " << i;
    }
  }
}

TEST_F(FrameTest, TilingMovesTheWindows) {
  Open();
  auto* memo = new TMemoWindow(frame_->client(), QString());
  memo->sub_window()->show();
  frame_->router().Execute(24362);
  QSize area = frame_->client()->viewport()->size() - QSize(2, 2);
  std::vector<TilePlacement> expected =
      TileLayout(std::vector<int>{kCommandWindow, kMemoWindow}, area.width(), area.height());
  EXPECT_EQ(Cmd()->sub_window()->geometry(), expected[0].rect);
  EXPECT_EQ(memo->sub_window()->geometry(), expected[1].rect);
  EXPECT_EQ(Cmd()->record().show_state, kShowNormal);
  EXPECT_EQ(g_windows.LayoutRecords[kClientRecord].right, area.width());
}

// Cascading keeps every window usable: a client area with rows, a Command window whose
// prompt stays, and the windows overlapping by a title bar each.
TEST_F(FrameTest, CascadeKeepsUsableWindows) {
  Open();
  auto* memo = new TMemoWindow(frame_->client(), QString());
  memo->sub_window()->show();
  frame_->router().Execute(24361);
  QCoreApplication::processEvents();
  QSize area = frame_->client()->viewport()->size();
  for (TZLWindow* window : {static_cast<TZLWindow*>(Cmd()), static_cast<TZLWindow*>(memo)}) {
    QRect r = window->sub_window()->geometry();
    EXPECT_GE(r.width(), area.width() / 2) << window->kind();
    EXPECT_GE(r.height(), area.height() / 2) << window->kind();
  }
  EXPECT_NE(Cmd()->sub_window()->geometry().topLeft(), memo->sub_window()->geometry().topLeft());
  EXPECT_GT(Cmd()->rows(), 2);
  EXPECT_EQ(g_screen.CommandRows, Cmd()->rows());
  Settle();
  EXPECT_EQ(Row(Cmd()->rows() - 1), ">");
  EXPECT_GT(PixelsOtherThan(Shown(), CellRect(0, Cmd()->rows() - 1), Background()), 0);
  // The caret moved with the prompt to the new last row.
  EXPECT_EQ(host::Caret().row, g_screen.SplitRow + Cmd()->rows() - 1);

  // A window shrunk below one row leaves the engine's geometry as it was.
  int rows = g_screen.CommandRows;
  Cmd()->EvSize(kSizeRefit, QSize(Cmd()->width(), Cmd()->line_height() / 2));
  EXPECT_EQ(g_screen.CommandRows, rows);
}

TEST(CascadeLayout, WindowsStepByATitleBarAndStartAgainAtTheCorner) {
  std::vector<QRect> places = CascadeLayout(5, 800, 600, 40);
  ASSERT_EQ(places.size(), 5u);
  EXPECT_EQ(places[0], QRect(0, 0, 600, 450));
  EXPECT_EQ(places[1], QRect(40, 40, 600, 450));
  // 800 - 600 leaves room for five steps of 40 across, 600 - 450 for three down.
  EXPECT_EQ(places[3], QRect(120, 120, 600, 450));
  EXPECT_EQ(places[4], QRect(0, 0, 600, 450));
  EXPECT_TRUE(CascadeLayout(0, 800, 600, 40).empty());
}

// The trace's unavailable bit is the engine's own settings word: TD gives the command error
// once the frame said there is no trace.
TEST_F(FrameTest, WithoutATraceTdIsRefused) {
  Open();
  EXPECT_FALSE(host::TraceAvailable());
  Command(QStringLiteral("TD"));
  Settle();
  const int input = Cmd()->rows() - 1;
  EXPECT_EQ(host::Cp932ToUtf8(Row(input - 1)), " コマンド エラー");
}

// The project file's breakpoints are the breakpoint table's saved text: BL restores them,
// and the breakpoints set since are saved into it at the end.
TEST_F(FrameTest, ProjectBreakpointsAreRestoredAndSaved) {
  Open("", QSize(760, 420), "", "E 80001000,1\r\nD 80001010,3,PF 'hit'\r\n");
  Command(QStringLiteral("BL"));
  Command(QStringLiteral("BP 80001020"));
  Settle();
  EXPECT_EQ(g_breaks.count, 3);
  services_.answers.push_back(BoxAnswer::kOk);  // the exit question
  frame_->close();
  std::string file = ReadFile(QString::fromLatin1(kProjectFileName));
  size_t brk = file.find("%BRK\r\n");
  ASSERT_NE(brk, std::string::npos);
  // The table's own text (its address form is the breakpoint table's): the two restored and
  // the one set since.
  std::string saved = file.substr(brk, file.find("%OPT") - brk);
  std::vector<std::string> lines;
  for (size_t at = saved.find("\r\n") + 2, end; (end = saved.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(saved.substr(at, end - at));
  ASSERT_EQ(lines.size(), 3u) << saved;
  EXPECT_TRUE(lines[0].starts_with("E ") && lines[0].find("80001000,1") != std::string::npos) << saved;
  EXPECT_TRUE(lines[1].starts_with("D ") && lines[1].ends_with("80001010,3,PF 'hit'")) << saved;
  EXPECT_TRUE(lines[2].starts_with("E ") && lines[2].ends_with("80001020,1")) << saved;
}

// An empty project file starts with the default layout, and says so once.
TEST_F(FrameTest, AnEmptyProjectFileStartsWithTheDefaultLayout) {
  WriteFile(QString::fromLatin1(kProjectFileName), "");
  frame_ = OpenMainWindow();
  ASSERT_NE(frame_, nullptr);
  Settle();
  ASSERT_EQ(services_.boxes.size(), 1u) << BoxTexts();
  EXPECT_TRUE(services_.boxes[0].text.startsWith(QString::fromLatin1(kProjectFileName))) << BoxTexts();
  EXPECT_FALSE(frame_->app().tool_bar()->isHidden());
  EXPECT_FALSE(frame_->app().window_bar()->isHidden());
  EXPECT_GT(Cmd()->rows(), 2);
  EXPECT_GT(PixelsOtherThan(Shown(), CellRect(0, Cmd()->rows() - 1), Background()), 0);  // the prompt
}

// The set-up tool is offered only while it is there beside the program.
TEST_F(FrameTest, EnvironmentSetUpNeedsTheToolBesideTheProgram) {
  Open();
  g_windows.ProgramDirectory = QDir::currentPath().toStdString() + "/";
  EXPECT_FALSE(Query(511).enabled);
  WriteFile(SetupToolPath(), "#!/bin/sh\n");
  QFile::setPermissions(SetupToolPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_TRUE(Query(511).enabled);
}

// Window-bar buttons of windows that are not there, and help without its pages, cannot act:
// disabled. Qt's own dialogs speak Japanese with the program.
TEST_F(FrameTest, ControlsThatCannotActAreDisabled) {
  Open();
  EXPECT_TRUE(Query(541).enabled);   // the Command window
  EXPECT_FALSE(Query(532).enabled);  // no Memory window
  EXPECT_FALSE(Query(542).enabled);  // no Code window
  EXPECT_FALSE(Query(486).enabled);  // no help pages
  services_.help_pages = true;
  EXPECT_TRUE(Query(486).enabled);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
}

// A project file that lost its "%END" is repaired at the exit: no box, every section saved,
// "%END" at its end again; the settings of the session come back at the next start.
TEST_F(FrameTest, AProjectFileWithoutItsEndIsRepairedAtTheExit) {
  Open();
  std::string text = ReadFile(QString::fromLatin1(kProjectFileName));
  text.erase(text.find("%END\r\n"));
  WriteFile(QString::fromLatin1(kProjectFileName), text);
  frame_->router().Execute(420);  // the tool bar to the left
  services_.answers = {BoxAnswer::kOk};
  ASSERT_TRUE(frame_->close());
  EXPECT_EQ(BoxTexts(), "Exit ZELMARO: ＺＥＬＭＡＲＯを終了します\n");
  const std::string after = ReadFile(QString::fromLatin1(kProjectFileName));
  EXPECT_NE(after.find("\r\nTool Bar=7,"), std::string::npos) << after;
  EXPECT_TRUE(after.ends_with("\r\n%PRJ\r\n%END\r\n\x1a")) << after;
}

// A folder that cannot be written loses neither the state file nor the memo silently: each
// failed save is said once.
TEST_F(FrameTest, FailedSavesAtTheEndAreReported) {
  Open();
  // The state file's place is taken by a folder: neither written nor replaced.
  QDir().mkdir(QStringLiteral("ZLXQM32X.DAT"));
  WriteFile(QStringLiteral("ZLXQM32X.DAT/keep"), "x");
  services_.answers.push_back(BoxAnswer::kOk);  // the exit question
  frame_->close();
  int reports = 0;
  for (const auto& box : services_.boxes) reports += box.text == QStringLiteral("Can't Write ZLXQM32X.DAT");
  EXPECT_EQ(reports, 1) << BoxTexts();
}

}  // namespace
}  // namespace zl::win::test
