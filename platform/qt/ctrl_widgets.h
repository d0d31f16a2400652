#pragma once
// Widgets of the Qt front-end that Qt has no ready class for, and the panel
// window classes.
//
// Threading rule: GUI thread only, like every widget.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QMainWindow>
#include <QString>
#include <QWidget>
#include <functional>

class QKeyEvent;
class QLabel;

namespace hlc::ui {

// The area of a panel where its controls and child panels are placed at
// their pixel positions. Tells its owner when its size changes (to scale
// the contents).
class PanelCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PanelCanvas(QWidget* parent = nullptr);
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A top-level panel. The close box asks the program (onClose) instead of
// closing: the panel callback decides whether the panel goes.
class PanelWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PanelWindow(QWidget* parent = nullptr);
    std::function<void()> onClose;
    // The window stopped being the active one.
    std::function<void()> onDeactivate;
    // A key no widget inside took.
    std::function<void(QKeyEvent*)> onKey;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
};

// A two-state switch: a track with a knob, the off text left and the on
// text right; the side in force is drawn strong.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr);
    void setTexts(const QString& offText, const QString& onText);
    QString offText() const { return offText_; }
    QString onText() const { return onText_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString offText_ = QStringLiteral("Off");
    QString onText_ = QStringLiteral("On");
};

// A ring's drop-down. Tells a pick in its opened list apart from keys and
// the wheel moving the item of the closed list (browsing), which a control
// may keep uncommitted until the user confirms.
class RingBox : public QComboBox {
    Q_OBJECT
public:
    explicit RingBox(QWidget* parent = nullptr);
    // True while a key or the wheel on the closed list is being handled.
    bool browsing() const { return browsing_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool browsing_ = false;
};

// A round lamp in its on or off colour.
class LedLamp : public QWidget {
    Q_OBJECT
public:
    explicit LedLamp(QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    void setColors(const QColor& on, const QColor& off);
    QColor onColor() const { return onColor_; }
    QColor offColor() const { return offColor_; }
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
    QColor onColor_{0x00, 0xE0, 0x00};
    QColor offColor_{0x30, 0x50, 0x30};
};

// A dark captioned frame: the place of a graph kind that draws nothing yet
// (the 3D graph, graph3d_view.h).
class GraphFrame : public QFrame {
    Q_OBJECT
public:
    explicit GraphFrame(const QString& caption, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {240, 160}; }
};

// A splitter bar drawn as a raised handle across the panel.
class SplitterBar : public QFrame {
    Q_OBJECT
public:
    explicit SplitterBar(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {100, 6}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Radio buttons of a radio group, one per item, ids = item indexes.
class RadioGroupBox : public QFrame {
    Q_OBJECT
public:
    explicit RadioGroupBox(QWidget* parent = nullptr);
    QButtonGroup* group() const { return group_; }
    // Replaces the buttons (captions as given, already escaped).
    void setItems(const QStringList& captions);
    // Checks button `index`; -1 checks none.
    void setIndex(int index);
    int index() const { return group_->checkedId(); }
    // How replaced buttons go (they may be running their own signal);
    // deleteLater when unset.
    std::function<void(QWidget*)> dispose;

private:
    QButtonGroup* group_;
};

}  // namespace hlc::ui
