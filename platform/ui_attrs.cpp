// Attributes of controls and panels. One table says, per attribute, its
// name, the form of its value, the member that holds it on a control and on
// a panel, whether code may set it and what a new value must satisfy; get,
// set and the driver's names all read it, and snapshots copy the same
// members (CtrlProps, PanelProps). A new attribute is one row.
#include <algorithm>
#include <cmath>
#include <variant>

#include "platform/ui.h"
#include "platform/ui_internal.h"

namespace hlc::ui {

using namespace detail;

namespace {

// One alternative per member type a row can point at, so a single row can name a bool, int, double
// or string field of CtrlProps or PanelProps; std::monostate means the row has no such member on
// that side.
template <typename P>
using Member = std::variant<std::monostate, bool P::*, int P::*, double P::*, std::string P::*>;

// Bit flags for AttrRow::flags; they combine by OR.
enum : unsigned {
    ReadOnly = 1,
    Recoerce = 2,  // the control's value is kept within the new range
    ShowHide = 4,  // a panel's change is reported as shown or hidden
};

// A new number for the attribute: 0 to take it (possibly adjusted), or an
// error. `c` is null for a panel attribute.
using Check = int (*)(const Control* c, const Panel& p, double& v);
// A value that no member holds.
using Compute = int (*)(const Panel& p, const Control* c, double& v);

// Row order in kAttrs is the positional order of these fields, so a row that needs a later field
// (such as applies) either spells out every field before it or uses designated initializers.
struct AttrRow {
    Attr attr;
    const char* name;
    AttrForm form;
    // For reads, ctrlCompute and panelCompute win over these members when both are set; writes use
    // only the members.
    Member<CtrlProps> ctrl{};
    Member<PanelProps> panel{};
    unsigned flags = 0;
    Check check = nullptr;
    Compute ctrlCompute = nullptr;
    Compute panelCompute = nullptr;
    // The kinds of control that have the attribute (null: every kind).
    bool (*applies)(const Control& c) = nullptr;
};

// Used as the check for width and height, on both controls and panels.
int notNegative(const Control*, const Panel&, double& v) {
    return v < 0 ? UIE_InvalidValue : 0;
}

// Accepts -1 through 15; -1 is the "as the value needs" setting of Attr::Precision.
int precisionDigits(const Control*, const Panel&, double& v) {
    return v < -1 || v > 15 ? UIE_InvalidValue : 0;
}

// A text box counts the lines of its text. Any other kind counts its items, so a list box with 4
// items gives 4.
int lineCount(const Control& c) {
    if (c.kind != CtrlKind::TextBox) return static_cast<int>(c.items.size());
    std::vector<std::string> lines;
    splitLines(c.text, lines);
    return static_cast<int>(lines.size());
}

// Scrolls within the lines there are.
int firstVisibleLine(const Control* c, const Panel&, double& v) {
    // Only a control that is a text box or list box may be scrolled; a panel call passes null here
    // and is refused.
    if (!c || (c->kind != CtrlKind::TextBox && c->kind != CtrlKind::ListBox))
        return UIE_InvalidAttribute;
    // Example: 3 lines and v = 7 gives clamp(7, 0, 2) = 2. With no lines the upper bound is max(0,
    // -1) = 0, so every v becomes 0.
    v = std::clamp(static_cast<int>(v), 0, std::max(0, lineCount(*c) - 1));
    return 0;
}

bool isGraph(const Control& c) {
    return c.kind == CtrlKind::Graph;
}

// 0 is accepted as "no control"; any other number must be the id of a control on this panel, else
// UIE_InvalidControl.
int focusableCtrl(const Control*, const Panel& p, double& v) {
    if (v == 0) return 0;
    for (const auto& c : p.controls)
        if (c->id == static_cast<int>(v)) return 0;
    return UIE_InvalidControl;
}

int kindOf(const Panel&, const Control* c, double& v) {
    v = static_cast<int>(c->kind);
    return 0;
}

int typeOf(const Panel&, const Control* c, double& v) {
    v = static_cast<int>(c->type);
    return 0;
}

int totalLines(const Panel&, const Control* c, double& v) {
    if (c->kind != CtrlKind::TextBox && !isListKind(c->kind)) return UIE_InvalidAttribute;
    v = lineCount(*c);
    return 0;
}

// With controls in panel order [4, 7, 9], control 7 gives 9. Control 9 is last, so v stays 0, as
// is a control not found.
int nextCtrl(const Panel& p, const Control* c, double& v) {
    v = 0;
    for (std::size_t i = 0; i + 1 < p.controls.size(); ++i)
        if (p.controls[i]->id == c->id) v = p.controls[i + 1]->id;
    return 0;
}

// Registered in the panelCompute slot, so it answers only panel queries; an empty panel gives 0.
int firstCtrl(const Panel& p, const Control*, double& v) {
    v = p.controls.empty() ? 0 : p.controls.front()->id;
    return 0;
}

int numCtrls(const Panel& p, const Control*, double& v) {
    v = static_cast<double>(p.controls.size());
    return 0;
}

using C = CtrlProps;
using P = PanelProps;
// Short names that keep the table rows on one line each.
constexpr AttrForm T = AttrForm::Text, I = AttrForm::Int, D = AttrForm::Double;

// Rows are matched by attr in a linear scan. A row with neither a member nor a compute function on
// a side, such as checked, makes get and set on that side give UIE_InvalidAttribute.
const AttrRow kAttrs[] = {
    {Attr::ConstantName, "constant_name", T, &C::name, &P::name},
    {Attr::Label, "label", T, &C::label},
    {Attr::Title, "title", T, {}, &P::title},
    {Attr::OnText, "on_text", T, &C::onText},
    {Attr::OffText, "off_text", T, &C::offText},
    {Attr::CallbackName, "callback_name", T, &C::callbackName, {}, ReadOnly},
    {Attr::ToolTip, "tool_tip", T, &C::toolTip},
    {Attr::Kind, "kind", I, {}, {}, ReadOnly, nullptr, kindOf},
    {Attr::DataType, "data_type", I, {}, {}, ReadOnly, nullptr, typeOf},
    {Attr::Dimmed, "dimmed", I, &C::dimmed, &P::dimmed},
    {Attr::Visible, "visible", I, &C::visible, &P::visible, ShowHide},
    {Attr::Indicator, "indicator", I, &C::indicator},
    {Attr::Top, "top", I, &C::top, &P::top},
    {Attr::Left, "left", I, &C::left, &P::left},
    {Attr::Width, "width", I, &C::width, &P::width, 0, notNegative},
    {Attr::Height, "height", I, &C::height, &P::height, 0, notNegative},
    {Attr::TextColor, "text_color", I, &C::textColor},
    {Attr::BackColor, "back_color", I, &C::backColor},
    {Attr::LabelColor, "label_color", I, &C::labelColor},
    {Attr::ShortcutKey, "shortcut_key", I, &C::shortcutKey},
    {Attr::OnColor, "on_color", I, &C::onColor},
    {Attr::OffColor, "off_color", I, &C::offColor},
    {Attr::FillColor, "fill_color", I, &C::fillColor},
    {Attr::Precision, "precision", I, &C::precision, {}, 0, precisionDigits},
    {Attr::LabelVisible, "label_visible", I, &C::labelVisible},
    {Attr::FirstVisibleLine,
     "first_visible_line",
     I,
     &C::firstVisibleLine,
     {},
     0,
     firstVisibleLine},
    {Attr::TotalLines, "total_lines", I, {}, {}, ReadOnly, nullptr, totalLines},
    {Attr::NextCtrl, "next_ctrl", I, {}, {}, ReadOnly, nullptr, nextCtrl},
    {Attr::FirstCtrl, "first_ctrl", I, {}, {}, ReadOnly, nullptr, nullptr, firstCtrl},
    {Attr::PanelParent, "panel_parent", I, {}, &P::parent, ReadOnly},
    {Attr::MenuBar, "menu_bar", I, {}, &P::menuBar, ReadOnly},
    {Attr::ScaleContentsOnResize, "scale_contents", I, {}, &P::scaleContents},
    {Attr::Focus, "focus", I, {}, &P::focus, 0, focusableCtrl},
    {Attr::NumCtrls, "num_ctrls", I, {}, {}, ReadOnly, nullptr, nullptr, numCtrls},
    {Attr::Checked, "checked", I},  // menu items: see ui_menus.cpp
    {Attr::MinValue, "min", D, &C::minValue, {}, Recoerce},
    {Attr::MaxValue, "max", D, &C::maxValue, {}, Recoerce},
    {Attr::Increment, "increment", D, &C::increment},
    {Attr::OnValue, "on_value", D, &C::onValue},
    {Attr::OffValue, "off_value", D, &C::offValue},
    {.attr = Attr::LegendVisible,
     .name = "legend_visible",
     .form = I,
     .ctrl = &C::legendVisible,
     .applies = isGraph},
};

// First row whose attr matches, or null for an attribute the table lacks.
const AttrRow* rowOf(Attr a) {
    for (const auto& r : kAttrs)
        if (r.attr == a) return &r;
    return nullptr;
}

// Saturated: a double out of int's range (or NaN) must not be cast.
int toInt(double v) {
    // The clamp keeps the cast within int's range. Examples: 3e10 gives 2147483647, NaN gives 0,
    // and -2.7 gives -2 because the cast truncates toward zero.
    return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

template <typename Props>
int readNumber(const Member<Props>& m, const Props& obj, double& v) {
    // A bool member reads as 1 or 0. A string member or no member gives UIE_InvalidAttribute,
    // which is how text rows refuse numeric reads.
    if (auto b = std::get_if<bool Props::*>(&m)) {
        v = obj.**b ? 1 : 0;
    } else if (auto i = std::get_if<int Props::*>(&m)) {
        v = obj.**i;
    } else if (auto d = std::get_if<double Props::*>(&m)) {
        v = obj.**d;
    } else {
        return UIE_InvalidAttribute;
    }
    return 0;
}

template <typename Props>
void writeNumber(const Member<Props>& m, Props& obj, double v) {
    // Any number other than 0 sets a bool. A string or empty member is left untouched, so callers
    // must reject those rows first.
    if (auto b = std::get_if<bool Props::*>(&m))
        obj.** b = v != 0;
    else if (auto i = std::get_if<int Props::*>(&m))
        obj.** i = toInt(v);
    else if (auto d = std::get_if<double Props::*>(&m))
        obj.** d = v;
}

// Whether the row applies to controls (or panels) at all.
bool forCtrl(const AttrRow& r) {
    // True when the row has either a member or a computed value on that side.
    return r.ctrlCompute || !std::holds_alternative<std::monostate>(r.ctrl);
}
bool forPanel(const AttrRow& r) {
    return r.panelCompute || !std::holds_alternative<std::monostate>(r.panel);
}

int getCtrlNumber(int panel, int control, const AttrRow& r, double& v) {
    return readCtrl(panel, control, [&](Control& c, Panel& p) {
        // The applies filter makes an attribute such as legend_visible on a non-graph control
        // report UIE_InvalidAttribute instead of a value.
        if (!forCtrl(r) || (r.applies && !r.applies(c))) return UIE_InvalidAttribute;
        if (r.ctrlCompute) return r.ctrlCompute(p, &c, v);
        return readNumber<CtrlProps>(r.ctrl, c, v);
    });
}

int setCtrlNumber(int panel, int control, const AttrRow& r, double v) {
    // The Transaction gives the model to work on and collects the changes added to it through
    // t.add.
    Transaction t;
    int err;
    // A missing panel or control returns findCtrl's own error before any check on the attribute.
    Control* c = findCtrl(t.model(), panel, control, err);
    if (!c) return err;
    if (r.flags & ReadOnly || std::holds_alternative<std::monostate>(r.ctrl) ||
        (r.applies && !r.applies(*c)))
        return UIE_InvalidAttribute;
    // The check may adjust v, as firstVisibleLine does, and the adjusted number is what gets
    // stored. Only a negative result rejects the value.
    if (r.check)
        if (int e = r.check(c, *findPanel(t.model(), panel), v); e < 0) return e;
    writeNumber<CtrlProps>(r.ctrl, *c, v);
    t.add(Change::CtrlAttr, panel, control, static_cast<int>(r.attr));
    // Binary kinds are excluded. A CtrlValue change is added only when coerce actually moved the
    // number, so a range that already holds the value reports just the attribute change.
    if (r.flags & Recoerce && isNumberKind(c->kind) && !isBinaryKind(c->kind)) {
        const double before = c->number;
        c->number = coerce(*c, c->number);
        if (before != c->number) t.add(Change::CtrlValue, panel, control);
    }
    return 0;
}

int getPanelNumber(int panel, const AttrRow& r, double& v) {
    Transaction t;
    Panel* p = findPanel(t.model(), panel);
    if (!p) return UIE_InvalidPanel;
    // No ReadOnly test here: read-only rows such as first_ctrl and num_ctrls are read through this
    // path.
    if (r.panelCompute) return r.panelCompute(*p, nullptr, v);
    return readNumber<PanelProps>(r.panel, *p, v);
}

int setPanelNumber(int panel, const AttrRow& r, double v) {
    Transaction t;
    Panel* p = findPanel(t.model(), panel);
    if (!p) return UIE_InvalidPanel;
    if (r.flags & ReadOnly || std::holds_alternative<std::monostate>(r.panel))
        return UIE_InvalidAttribute;
    if (r.check)
        if (int e = r.check(nullptr, *p, v); e < 0) return e;
    writeNumber<PanelProps>(r.panel, *p, v);
    // For visible, a panel set to 0 reports PanelHidden and any other number reports PanelShown.
    // Every other attribute reports PanelChanged with the attribute number.
    if (r.flags & ShowHide)
        t.add(v != 0 ? Change::PanelShown : Change::PanelHidden, panel);
    else
        t.add(Change::PanelChanged, panel, 0, static_cast<int>(r.attr));
    return 0;
}

}  // namespace

AttrForm attrForm(Attr a) {
    const AttrRow* r = rowOf(a);
    // An attribute missing from the table counts as Int, and attrName gives "?" for it.
    return r ? r->form : AttrForm::Int;
}

const char* attrName(Attr a) {
    const AttrRow* r = rowOf(a);
    return r ? r->name : "?";
}

// Exact, case-sensitive match against the names in kAttrs; out is left unchanged when nothing
// matches.
bool attrFromName(const std::string& name, Attr& out) {
    for (const auto& r : kAttrs)
        if (name == r.name) {
            out = r.attr;
            return true;
        }
    return false;
}

// ------------------------------------------------------------- controls
int SetCtrlAttribute(int panel, int control, Attr attr, int value) {
    return SetCtrlAttribute(panel, control, attr, static_cast<double>(value));
}

int SetCtrlAttribute(int panel, int control, Attr attr, double value) {
    const AttrRow* r = rowOf(attr);
    if (!r || r->form == AttrForm::Text) return UIE_InvalidAttribute;
    // Integer attributes go through toInt first, so set with 2.9 an int attribute stores 2, and
    // checks see the whole number.
    if (r->form == AttrForm::Int) value = toInt(value);
    return setCtrlNumber(panel, control, *r, value);
}

int SetCtrlAttribute(int panel, int control, Attr attr, const std::string& value) {
    const AttrRow* r = rowOf(attr);
    if (!r || r->form != AttrForm::Text) return UIE_InvalidAttribute;
    // A text row that holds no control member, such as title, is refused here before the control
    // is looked up.
    auto member = std::get_if<std::string CtrlProps::*>(&r->ctrl);
    if (!member || r->flags & ReadOnly) return UIE_InvalidAttribute;
    return withCtrl(panel, control, Change::CtrlAttr, [&](Control& c, Panel&) {
        c.** member = value;
        return 0;
    });
}

int GetCtrlAttribute(int panel, int control, Attr attr, int& value) {
    const AttrRow* r = rowOf(attr);
    if (!r || r->form == AttrForm::Text) return UIE_InvalidAttribute;
    double d = 0;
    const int result = getCtrlNumber(panel, control, *r, d);
    // On an error the caller's value is left as it was.
    if (result >= 0) value = toInt(d);
    return result;
}

int GetCtrlAttribute(int panel, int control, Attr attr, double& value) {
    const AttrRow* r = rowOf(attr);
    if (!r || r->form == AttrForm::Text) return UIE_InvalidAttribute;
    return getCtrlNumber(panel, control, *r, value);
}

int GetCtrlAttribute(int panel, int control, Attr attr, std::string& value) {
    const AttrRow* r = rowOf(attr);
    if (!r || r->form != AttrForm::Text) return UIE_InvalidAttribute;
    auto member = std::get_if<std::string CtrlProps::*>(&r->ctrl);
    // Callback_name is read-only but still readable here; only the setter tests ReadOnly.
    if (!member) return UIE_InvalidAttribute;
    return readCtrl(panel, control, [&](Control& c, Panel&) {
        value = c.**member;
        return 0;
    });
}

// ------------------------------------------------------------- panels
int SetPanelAttribute(int panel, Attr attr, int value) {
    // A bad attribute on a missing panel reports UIE_InvalidPanel, as setPanelNumber would, so
    // callers see the panel error first either way.
    const AttrRow* r = rowOf(attr);
    if (!r || r->form == AttrForm::Text || !forPanel(*r)) {
        // Same order of checks as a panel that is not there.
        if (!panelExists(panel)) return UIE_InvalidPanel;
        return UIE_InvalidAttribute;
    }
    // The int converts to double without loss; no toInt step is needed as in the control setter.
    return setPanelNumber(panel, *r, value);
}

int SetPanelAttribute(int panel, Attr attr, const std::string& value) {
    Transaction t;
    Panel* p = findPanel(t.model(), panel);
    // The panel is looked up before the attribute, keeping the same error order as the numeric
    // overload.
    if (!p) return UIE_InvalidPanel;
    const AttrRow* r = rowOf(attr);
    auto member = r ? std::get_if<std::string PanelProps::*>(&r->panel) : nullptr;
    if (!member || r->flags & ReadOnly) return UIE_InvalidAttribute;
    p->** member = value;
    // Uses the attr as given; it equals r->attr because rowOf matched it.
    t.add(Change::PanelChanged, panel, 0, static_cast<int>(attr));
    return 0;
}

int GetPanelAttribute(int panel, Attr attr, int& value) {
    const AttrRow* r = rowOf(attr);
    if (!r || r->form == AttrForm::Text || !forPanel(*r)) {
        if (!panelExists(panel)) return UIE_InvalidPanel;
        return UIE_InvalidAttribute;
    }
    double d = 0;
    const int result = getPanelNumber(panel, *r, d);
    if (result >= 0) value = toInt(d);
    return result;
}

int GetPanelAttribute(int panel, Attr attr, std::string& value) {
    Transaction t;
    Panel* p = findPanel(t.model(), panel);
    if (!p) return UIE_InvalidPanel;
    const AttrRow* r = rowOf(attr);
    // A row whose panel member is not a string, including a numeric attribute asked for as text,
    // gives UIE_InvalidAttribute.
    auto member = r ? std::get_if<std::string PanelProps::*>(&r->panel) : nullptr;
    if (!member) return UIE_InvalidAttribute;
    value = p->**member;
    return 0;
}

}  // namespace hlc::ui
