/*
 * Translates between Qt key events and the program's key codes. keyCodeFromQt maps a press to a
 * code, or 0 when it has none. keySequenceFromCode reads the base key from the low 16 bits and the
 * modifiers from their flags, and builds a QKeySequence for shortcuts, which is empty when the
 * base has no Qt key.
 */
#include "platform/qt/qt_keys.h"

#include "platform/ui.h"

namespace hlc::ui {

namespace {

constexpr int kBaseMask = 0xFFFF;

// Callers pass withShift only for function keys, Enter and Esc; for characters, Shift already
// shows in the text.
int modifierBits(Qt::KeyboardModifiers modifiers, bool withShift) {
    int bits = 0;
    if (modifiers & Qt::ControlModifier) bits |= VAL_MENUKEY_MODIFIER;
    if (modifiers & Qt::AltModifier) bits |= VAL_ALT_MODIFIER;
    if (withShift && (modifiers & Qt::ShiftModifier)) bits |= VAL_SHIFT_MODIFIER;
    return bits;
}

}  // namespace

int keyCodeFromQt(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return fKey(qtKey - Qt::Key_F1 + 1) | modifierBits(modifiers, true);
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter)
        return VAL_ENTER_VKEY | modifierBits(modifiers, true);
    if (qtKey == Qt::Key_Escape) return VAL_ESC_VKEY | modifierBits(modifiers, true);

    // Ctrl+C carries text "\x03", so the key Qt::Key_C (0x43) is used with its modifiers.
    const bool chord = modifiers & (Qt::ControlModifier | Qt::AltModifier);
    // With Ctrl the text is a control character; the key names the letter.
    if (chord &&
        ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)))
        return qtKey | modifierBits(modifiers, false);
    if (text.size() == 1) {
        const char16_t c = text.at(0).unicode();
        if (c >= 0x20 && c < 0x7F) return static_cast<int>(c) | modifierBits(modifiers, false);
    }
    return 0;
}

QKeySequence keySequenceFromCode(int code) {
    const int base = code & kBaseMask;
    Qt::KeyboardModifiers mods;
    if (code & VAL_MENUKEY_MODIFIER) mods |= Qt::ControlModifier;
    if (code & VAL_ALT_MODIFIER) mods |= Qt::AltModifier;
    if (code & VAL_SHIFT_MODIFIER) mods |= Qt::ShiftModifier;

    Qt::Key key = Qt::Key_unknown;
    // The modulo expects function keys 0x100 apart: fKey(1)+0x200 gives Key_F1+2, F3.
    if (base >= fKey(1) && base <= fKey(12) && (base - fKey(1)) % 0x100 == 0) {
        key = static_cast<Qt::Key>(Qt::Key_F1 + (base - fKey(1)) / 0x100);
    } else if (base == VAL_ENTER_VKEY) {
        key = Qt::Key_Return;
    } else if (base == VAL_ESC_VKEY) {
        key = Qt::Key_Escape;
    } else if (base >= 0x20 && base < 0x7F) {
        // Qt's keys for printable ASCII are the character codes, letters
        // upper case.
        int c = base;
        // 'a' (0x61) becomes 0x41, Qt::Key_A.
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        key = static_cast<Qt::Key>(c);
    }
    if (key == Qt::Key_unknown) return {};
    return QKeySequence(QKeyCombination(mods, key));
}

}  // namespace hlc::ui
