// Views of texts: the string field, the text message and the text box.
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>

#include "platform/qt/ctrl_views.h"

namespace hlc::ui {

namespace {

// Inner margin, left and right, of a text message drawn on a filled cell.
constexpr int kFilledTextPadding = 6;

// How a log's new text continues the old one: the old text without its
// first `lines` lines (`bytes` long), then a tail. Found only when the cut is
// at most kMaxHeadCut lines; anything else is laid out again whole.
struct HeadCut {
    bool found = false;
    int lines = 0;
    std::size_t bytes = 0;
};
constexpr int kMaxHeadCut = 1000;

HeadCut headCut(const std::string& old, const std::string& now) {
    std::size_t cut = 0;
    for (int lines = 0; lines <= kMaxHeadCut; ++lines) {
        const std::size_t kept = old.size() - cut;
        // The first line is compared first, so a wrong candidate costs a line.
        const std::size_t firstEnd = old.find('\n', cut);
        const std::size_t firstLen = (firstEnd == std::string::npos ? old.size() : firstEnd) - cut;
        if (now.size() >= kept && (lines == 0 || kept > 0) &&
            now.compare(0, firstLen, old, cut, firstLen) == 0 &&
            now.compare(0, kept, old, cut, kept) == 0)
            return {now.size() > kept || lines > 0, lines, cut};
        if (firstEnd == std::string::npos) break;
        cut = firstEnd + 1;
    }
    return {};
}

// Calls onEnter when Enter (or the keypad's Enter) is pressed in the watched
// widget, before the widget and later-installed filters see the key.
class EnterCommits : public QObject {
public:
    using QObject::QObject;
    std::function<void()> onEnter;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && onEnter) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) onEnter();
        }
        return false;
    }
};

}  // namespace

// ------------------------------------------------------------------ string

void StringView::create(QWidget* canvas, const CtrlSnapshot&) {
    auto* w = new QLineEdit(canvas);
    // Enter commits before the program hears the key (EnterCommits, hooked
    // at the first drawing). Leaving the field commits an edit that Enter
    // did not.
    connect(w, &QLineEdit::editingFinished, this, [this, w] {
        if (w->text() == committed_) return;
        committed_ = w->text();
        host.userValue(panel, id, w->text().toStdString());
    });
    main = w;
}

void StringView::renderValue(const CtrlSnapshot& s, bool first) {
    if (auto* w = qobject_cast<QLineEdit*>(main); w && first) {
        // Installed after the renderer's key filter (set up when the widget
        // was made), so it runs first: the key's handler reads the committed
        // text (the debug window's command line sends it on Enter). Every
        // Enter commits, an unchanged text too: Enter means "do it".
        auto* hook = new EnterCommits(w);
        hook->onEnter = [this, w] {
            if (w->isReadOnly()) return;
            committed_ = w->text();
            // What the field shows now: a handler that sets the text back
            // (a command line cleared on Enter) is drawn, though the model
            // ends where it began.
            last_.text = w->text().toStdString();
            host.userValue(panel, id, last_.text);
        };
        w->installEventFilter(hook);
    }
    if (auto* w = qobject_cast<QLineEdit*>(main); w && (first || s.text != last_.text)) {
        w->setText(qs(s.text));
        w->setCursorPosition(0);
        committed_ = w->text();
    }
}

void StringView::setIndicator(bool on) {
    if (auto* w = qobject_cast<QLineEdit*>(main)) w->setReadOnly(on);
}

// ------------------------------------------------------------ text message

void TextMessageView::create(QWidget* canvas, const CtrlSnapshot&) {
    auto* w = new QLabel(canvas);
    w->setTextFormat(Qt::PlainText);
    w->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    main = w;
}

void TextMessageView::renderValue(const CtrlSnapshot& s, bool first) {
    if (auto* w = qobject_cast<QLabel*>(main); w && (first || s.text != last_.text))
        w->setText(qs(s.text));
}

void TextMessageView::colorsChanged(const CtrlSnapshot& s) {
    main->setAutoFillBackground(s.backColor >= 0);
    // Text on a filled cell keeps clear of its edges.
    const int pad = s.backColor >= 0 ? kFilledTextPadding : 0;
    main->setContentsMargins(pad, 0, pad, 0);
}

void TextMessageView::placeExtras(const QRect& body) {
    // A message with room for two lines wraps a long text instead of cutting it.
    if (auto* l = qobject_cast<QLabel*>(main))
        l->setWordWrap(body.height() >= 2 * l->fontMetrics().lineSpacing());
}

// ---------------------------------------------------------------- text box

void TextBoxView::create(QWidget* canvas, const CtrlSnapshot&) {
    auto* w = new QPlainTextEdit(canvas);
    // One model line is one widget line, so the first visible line means the
    // same on both sides.
    w->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Only the user's typing gets here: drawing blocks the signal.
    connect(w, &QPlainTextEdit::textChanged, this, [this] { userEdited_ = true; });
    // The user's scrolling reaches the model as the first visible line.
    QScrollBar* bar = w->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int line) {
        if (drawing_) return;
        // Scrolled to the bottom: new lines stay in view.
        followEnd_ = line > 0 && line >= bar->maximum();
        if (line != last_.firstVisibleLine) host.userScrolled(panel, id, line);
    });
    // Text laid out (or a viewport resized) after drawing moves the end: a
    // view that follows the end stays there.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (!followEnd_ || bar->value() == max) return;
        drawing_ = true;
        bar->setValue(max);
        drawing_ = false;
    });
    main = w;
}

void TextBoxView::scrollTo(int line) {
    QScrollBar* bar = qobject_cast<QPlainTextEdit*>(main)->verticalScrollBar();
    drawing_ = true;
    // A line past the scrolling range (a log's newest line) shows the end,
    // and keeps showing it when the text is laid out again.
    followEnd_ = line > 0 && line >= bar->maximum();
    bar->setValue(line);
    drawing_ = false;
}

void TextBoxView::renderValue(const CtrlSnapshot& s, bool first) {
    auto* w = qobject_cast<QPlainTextEdit*>(main);
    if (!w) return;
    const CtrlSnapshot& old = last_;
    const bool textChanged = first || s.text != old.text;
    drawing_ = true;
    if (textChanged) {
        const QString now = qs(s.text);
        const HeadCut cut =
            (first || userEdited_ || old.text.empty()) ? HeadCut{} : headCut(old.text, s.text);
        if (cut.found) {
            // A log: lines dropped from the top and lines added at the end
            // change only those blocks, instead of laying the whole text out
            // again.
            QTextCursor c(w->document());
            if (cut.lines > 0) {
                c.movePosition(QTextCursor::Start);
                c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, cut.lines);
                c.removeSelectedText();
            }
            c.movePosition(QTextCursor::End);
            c.insertText(qs(s.text.substr(old.text.size() - cut.bytes)));
        } else {
            w->setPlainText(now);
        }
        committed_ = now;
        userEdited_ = false;
    }
    drawing_ = false;
    if (textChanged || s.firstVisibleLine != old.firstVisibleLine) scrollTo(s.firstVisibleLine);
}

void TextBoxView::setIndicator(bool on) {
    if (auto* w = qobject_cast<QPlainTextEdit*>(main)) {
        w->setReadOnly(on);
        w->setUndoRedoEnabled(!on);
    }
}

void TextBoxView::leaving() {
    auto* w = qobject_cast<QPlainTextEdit*>(main);
    if (!w || w->isReadOnly() || !userEdited_) return;
    const QString text = w->toPlainText();
    userEdited_ = false;
    if (text == committed_) return;
    committed_ = text;
    host.userValue(panel, id, text.toStdString());
}

}  // namespace hlc::ui
