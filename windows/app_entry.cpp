#include "windows/app_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QFile>

#include "shell/engine_port.h"
#include "shell/services.h"
#include "windows/frame.h"
#include "windows/window_side.h"

namespace zl::win {

namespace {

// Response files are a few lines of options; a larger file is not read.
constexpr qint64 kResponseFileLimit = 1 << 20;

void StopBox(const QString& text, const QString& caption) {
  shell::Svc().MessageBox(nullptr, text, caption, {shell::BoxButtons::kOk, shell::BoxIcon::kStop, false});
}

// The value of an option: the rest of its argument, else the next argument. A value that
// opens a double quote must close it; the quotes go.
bool TakeValue(const std::vector<std::string>& arguments, size_t* i, size_t prefix, std::string* value) {
  *value = arguments[*i].substr(prefix);
  if (value->empty() && *i + 1 < arguments.size()) *value = arguments[++*i];
  if (value->empty() || value->front() != '"') return true;
  if (value->size() < 2 || value->back() != '"') return false;
  *value = value->substr(1, value->size() - 2);
  return true;
}

std::string Join(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& a : arguments) text += (text.empty() ? "" : " ") + a;
  return text;
}

}  // namespace

WindowOptions TakeWindowOptions(const std::vector<std::string>& arguments) {
  WindowOptions options;
  bool directory_taken = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    bool is_directory = !directory_taken && a.size() >= 2 && a[0] == '-' && (a[1] == 'D' || a[1] == 'd');
    bool is_response = !options.response_file && !a.empty() && a[0] == '@';
    if (!is_directory && !is_response) {
      options.engine_arguments.push_back(a);
      continue;
    }
    std::string value;
    if (!TakeValue(arguments, &i, is_directory ? 2 : 1, &value)) {
      options.quote_error = true;
      return options;
    }
    if (is_directory) {
      directory_taken = true;
      options.directory = value;
    } else {
      options.response_file = value;
    }
  }
  return options;
}

std::string ResponseFileText(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == static_cast<char>(kCtrlZ)) bytes.remove_suffix(1);
  std::string text = host::FileTextToCp932(bytes);
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

namespace {

// Qt's own dialogs (the file and font dialogs, the standard buttons) speak the language of
// the program's texts, which the start-up options chose.
void LoadQtTranslations() {
  static QTranslator* translator = nullptr;
  if (translator) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
    translator = nullptr;
  }
  if (host::EnglishTexts()) return;
  auto* japanese = new QTranslator;
  if (japanese->load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(japanese);
    translator = japanese;
  } else {
    delete japanese;
  }
}

}  // namespace

std::unique_ptr<ZLFrame> OpenMainWindow() {
  auto frame = std::make_unique<ZLFrame>();
  frame->InitMainWindow();
  frame->StartCore();
  LoadQtTranslations();
  if (host::ProgramEnding()) {
    frame->EvDestroy();
    return nullptr;
  }
  frame->ShowFirst();
  return frame;
}

int RunApplication(const QStringList& arguments, const std::function<int(ZLFrame&)>& run) {
  QCoreApplication::setApplicationName(QStringLiteral("ZL_WIN"));
  g_windows.ProgramDirectory = QCoreApplication::applicationDirPath().toStdString() + "/";
  g_windows.StartupDirectory = QDir::currentPath().toStdString();
  if (!shell::Svc().TakeInstanceLock(QStringLiteral("ZELMARO-QM32X"))) {
    StopBox(QStringLiteral("すでにZELMAROが起動しています"), QStringLiteral("ZELMARO ERROR"));
    return -1;
  }
  std::vector<std::string> given;
  for (const QString& a : arguments) given.push_back(a.toStdString());
  WindowOptions options = TakeWindowOptions(given);
  if (options.quote_error) {
    StopBox(arguments.join(QLatin1Char(' ')), QStringLiteral("OPTION ERROR"));
    return -1;
  }
  QString directory = QString::fromStdString(options.directory);
  if (!directory.isEmpty() && !QDir::setCurrent(directory)) {
    StopBox(QStringLiteral("Can't Open ") + directory, QStringLiteral("OPTION ERROR"));
    return -1;
  }
  std::string& startup = g_windows.StartupText;
  startup = " " + shell::ToCp932(QString::fromStdString(Join(options.engine_arguments))) + " ";
  if (options.response_file) {
    QString path = QString::fromStdString(*options.response_file);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= kResponseFileLimit) {
      QByteArray bytes = file.read(kResponseFileLimit);
      startup += ResponseFileText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))) + " ";
    } else {
      StopBox(QStringLiteral("Can't Open ") + path, QStringLiteral("ZELMARO ERROR"));
    }
  }
  // One session of a folder writes its state file (a zelmaro-cli session there takes the same
  // lock): a second one says so at its start and leaves the file to the first.
  const host::StateFileLock state_lock;
  std::unique_ptr<ZLFrame> frame = OpenMainWindow();
  if (!frame) return 1;
  return run(*frame);
}

}  // namespace zl::win
