// Which view draws which control kind. A new kind is a class in
// ctrl_views.h and one line here.
#include <map>

#include "platform/qt/ctrl_views.h"

namespace hlc::ui {

namespace {

using Factory = std::unique_ptr<CtrlView> (*)(ViewHost&, int, const CtrlSnapshot&);

template <class View>
std::unique_ptr<CtrlView> make(ViewHost& host, int panel, const CtrlSnapshot& s) {
    return std::make_unique<View>(host, panel, s);
}

const std::map<CtrlKind, Factory>& views() {
    static const std::map<CtrlKind, Factory> table = {
        {CtrlKind::Numeric, make<NumericView>},
        {CtrlKind::NumericSlide, make<NumericSlideView>},
        {CtrlKind::SlideIndicator, make<SlideIndicatorView>},
        {CtrlKind::String, make<StringView>},
        {CtrlKind::TextMessage, make<TextMessageView>},
        {CtrlKind::TextBox, make<TextBoxView>},
        {CtrlKind::CommandButton, make<CommandButtonView>},
        {CtrlKind::ToggleButton, make<ToggleButtonView>},
        {CtrlKind::CheckBox, make<CheckBoxView>},
        {CtrlKind::Switch, make<SwitchView>},
        {CtrlKind::Led, make<LedView>},
        {CtrlKind::Decoration, make<DecorationView>},
        {CtrlKind::Ring, make<RingView>},
        {CtrlKind::ListBox, make<ListBoxView>},
        {CtrlKind::Graph, make<GraphCtrlView>},
        {CtrlKind::Table, make<TableCtrlView>},
        {CtrlKind::Splitter, make<SplitterView>},
        {CtrlKind::Graph3D, make<Graph3DCtrlView>},
        {CtrlKind::RadioGroup, make<RadioGroupView>},
    };
    return table;
}

}  // namespace

std::unique_ptr<CtrlView> makeCtrlView(ViewHost& host, int panel, const CtrlSnapshot& s) {
    auto it = views().find(s.kind);
    // Every kind of the model has a view; a kind without one is drawn as a
    // plain frame rather than not at all.
    return it != views().end() ? it->second(host, panel, s) : make<DecorationView>(host, panel, s);
}

}  // namespace hlc::ui
