#pragma once
// Key codes of the panel run-time (see platform/ui.h) and Qt keys.
//
// Delivered to callbacks as EVENT_KEYPRESS (and accepted as shortcut keys):
//   F1..F12          -> fKey(1)..fKey(12)   (0x0F00 .. 0x1A00)
//   Return, Enter    -> VAL_ENTER_VKEY      (0x0500)
//   Escape           -> VAL_ESC_VKEY        (0x0300)
//   printable ASCII  -> its character code; with Ctrl or Alt a letter is the
//                       upper-case letter ("Ctrl+A" = 0x40000 | 'A')
//   modifiers        -> VAL_MENUKEY_MODIFIER (Ctrl), VAL_ALT_MODIFIER (Alt),
//                       VAL_SHIFT_MODIFIER (Shift; only with the named keys,
//                       a character already says whether Shift was held)
// Other keys (arrows, Tab, Backspace, ...) have no code and are not delivered.
#include <QKeySequence>
#include <QString>
#include <Qt>

namespace hlc::ui {

// The run-time key code of a key press, or 0 when it has none.
int keyCodeFromQt(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

// The Qt key sequence of a run-time key code; empty for codes Qt cannot
// express (0, unknown virtual keys).
QKeySequence keySequenceFromCode(int code);

}  // namespace hlc::ui
