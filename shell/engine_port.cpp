/*
 * Passes the engine's boxes, beep and scroll notices on to the Qt side, and converts text where
 * the two meet. Engine text is CP932 and becomes a QString before it reaches a window or a box.
 */
#include "shell/engine_port.h"

#include "engine/codec.h"
#include "engine/errors.h"
#include "engine/screen.h"
#include "engine/strings.h"
#include "target/gui_operation.h"
#include "shell/services.h"
#include "wiring/subsystems.h"

namespace zl::shell {

uint32_t EngineAdapter::ShowMessageBox(std::string_view caption, std::string_view cp932_text, BoxKind kind) {
  // The plain OK box with the stop icon is the default; the two question kinds replace it.
  BoxStyle style{BoxButtons::kOk, BoxIcon::kStop, false};
  if (kind == BoxKind::kQuestion) style = {BoxButtons::kOkCancel, BoxIcon::kExclamation, true};
  if (kind == BoxKind::kYesNo) style = {BoxButtons::kYesNo, BoxIcon::kExclamation, false};
  BoxAnswer answer = Svc().MessageBox(nullptr, shell::ToQString(cp932_text), shell::ToQString(caption), style);
  // The engine gets 1 for OK or Yes and 0 for any other answer.
  return answer == BoxAnswer::kOk || answer == BoxAnswer::kYes ? 1 : 0;
}

void EngineAdapter::ScrollbackMoved() { UpdateConsoleScrollThumb(); }

void EngineAdapter::Beep() { Svc().Beep(); }

void ConnectWindowSide(EngineAdapter& window) { ConnectSubsystems(&window); }

}  // namespace zl::shell

namespace zl::shell {

QString ToQString(std::string_view cp932) {
  std::u16string text = Cp932ToUtf16(cp932);
  // fromUtf16 copies the characters, so the result outlives the local buffer. The explicit size
  // keeps embedded nulls.
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToCp932(const QString& text) {
  return Utf16ToCp932(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<size_t>(text.size())));
}

QString String(int id) { return ToQString(StringText(id)); }

StatusLine StatusTextOf(uint16_t word) {
  // The zl:: prefix is needed: the bare name would find this function, not the engine's.
  zl::StatusText status = zl::StatusTextOf(word);
  return {ToQString(status.text), status.style == 2};
}

SystemErrorResult ServeSystemError(const std::function<bool(const QString& text, bool question)>& show) {
  return zl::ServeSystemError([&](std::string_view text, bool question) { return show(ToQString(text), question); });
}

}  // namespace zl::shell
