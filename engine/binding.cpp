// Binding: a panel's constant names become the tables that drive
// communication. The first pass registers commands, inquiries and outputs
// and hands reserved names to their modules; the second pass attaches the
// companions to what the first pass registered.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/config.h"
#include "engine/command_line.h"
#include "engine/handover.h"
#include "engine/main_work.h"
#include "link/port_combo.h"
#include "platform/ui.h"

namespace ui = hlc::ui;
using namespace hlc::engine;

namespace {

// Carries an int in a callback's data pointer: setting numbers and control ids travel this way,
// and MainWorking_WriteINI casts the pointer back to the number.
void* intData(int value) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(value));
}

// A null callback is skipped, so handover entries left empty bind nothing and need no test at each
// call site.
void install(int panel, int control, ui::CtrlCallbackPtr fn, void* data) {
    if (fn) ui::InstallCtrlCallback(panel, control, fn, data);
}

// Sets a control's value from a text, converted to its data type.
void setValueFromText(int panel, int control, const std::string& text) {
    // Every integer type falls to the default branch and textToInt; None leaves the control as it
    // is.
    switch (dataTypeOf(panel, control)) {
        case ui::DataType::String:
            ui::SetCtrlVal(panel, control, text);
            break;
        case ui::DataType::Float:
        case ui::DataType::Double:
            ui::SetCtrlVal(panel, control, static_cast<double>(textToReal(text)));
            break;
        case ui::DataType::None:
            break;
        default:
            ui::SetCtrlVal(panel, control, textToInt(text));
            break;
    }
}

// Registers a command control. False when a 17th group would be needed.
bool registerCommand(PanelWork* record, int control, const CommandControl& c) {
    // Counts as success, so binding goes on past a command whose index is out of range.
    if (!c.indexInRange) return true;  // element indices above 31 are ignored
    GroupRecord* group = nullptr;
    // Only indexed commands look for an existing group by letter; a command without an index
    // always opens a new group, even when its letter is already there.
    if (c.hasIndex) {
        for (int i = 0; i < record->groupCount; ++i) {
            if (record->groups[i].letter == c.letter) {
                group = &record->groups[i];
                break;
            }
        }
    }
    if (!group) {
        // A full group table makes the whole binding stop: firstPass returns false and
        // bindUnderLock reports it as incomplete.
        if (record->groupCount >= kMaxGroups) return false;
        group = &record->groups[record->groupCount++];
    }
    // A later command with the same letter and index overwrites that element; waitMode belongs to
    // the group, so the last command registered sets it.
    const int n = c.index;
    group->letter = c.letter;
    group->type[n] = c.type;
    group->control[n] = control;
    group->waitMode = c.waitMode;
    group->scale[n] = 1.0f;
    // AllIN is the default; only the two SetSend kinds choose another callback.
    ui::CtrlCallbackPtr fn = &MainWorking_CallBackAllIN;
    switch (c.callback) {
        case CommandCallback::CallBackSetSend:
            fn = &MainWorking_CallBackSetSend;
            break;
        case CommandCallback::CallBackSetSendNoChange:
            fn = &MainWorking_CallBackSetSendNoChange;
            break;
        default:
            break;
    }
    // Flags are only added here, so one member asking for on-request marks the whole group; the
    // Trigger companion in the second pass can add it too.
    if (c.onRequest) group->flags |= kGroupOnRequest;
    if (c.bothSweeps) group->flags |= kGroupBothSweeps;
    install(record->panel, control, fn, record);
    return true;
}

void registerInquiry(PanelWork* record, int control, const PeriodicInquiry& q) {
    // Unlike a full group or output table, a full inquiry table does not stop binding; the control
    // simply gets no inquiry.
    if (record->inquiryCount >= kMaxInquiries) return;  // ignored
    GroupRecord* g = &record->inquiries[record->inquiryCount++];
    g->letter = q.letter;
    g->type[0] = q.type;
    g->control[0] = control;
    g->waitMode = 0;
    g->scale[0] = 0.0f;
    // An Enable companion found in the second pass replaces this with its own control id.
    g->enable[0] = q.enable();
    // The period is read through the group itself, so its letter, type and control are filled in
    // first.
    g->period = MainWorking_GetCtrlValAsInt(record->panel, 0, g);
}

// Registers an output entry. False when a 31st entry would be needed.
bool registerOutput(PanelWork* record, int control, const OutputControl& o) {
    // A full output table stops binding, as a full group table does.
    if (record->outputCount >= kMaxOutputs) return false;
    OutputRecord* e = &record->outputs[record->outputCount++];
    *e = OutputRecord{};
    e->letter = o.letter;
    e->type = o.type;
    e->control = control;
    e->scale = 1.0f;
    e->markerSlot = -1;
    if (kindOf(record->panel, control) == ui::CtrlKind::TextBox) e->option |= kOptionTextBox;
    // A marked entry adds the option bits from its name to any TextBox bit and always uses plain
    // mode.
    if (o.rule == FieldRule::Marked) {
        e->option |= o.option;
        e->index = o.index;
        e->mode = kModePlain;
        // Each "C" field takes the next marker text; the last is the entry's.
        for (const std::string& text : o.markers) {
            // When the marker table is full the remaining texts are dropped, and the entry keeps
            // the last slot it got, or -1.
            if (record->markerCount >= kMaxMarkers) break;  // ignored
            const int slot = record->markerCount++;
            // snprintf cuts a long text to the buffer size and still ends it with a null.
            std::snprintf(record->markers[slot], kMarkerBufferSize, "%s", text.c_str());
            e->markerSlot = slot;
        }
    } else {
        e->index = o.index;
        e->mode = o.mode();
    }
    return true;
}

// The first pass over one control. False when binding stops here.
bool firstPass(PanelWork* record, int control, const NameClass& nc, PageOwner* owner,
               const ModuleHandOver& ho, int& flags) {
    const int panel = record->panel;
    // A page record carries its owner; the main panel's record has none and uses the global
    // MainWork.
    MainWorking* work = record->owner ? record->owner : &MainWork;
    const std::string& name = nc.name;
    // Rules are tried in BindRule order and one name may match several; a rule for which
    // ruleEndsControl holds, or an early return, keeps the later rules from applying.
    for (unsigned r = 0; r < static_cast<unsigned>(BindRule::Count); ++r) {
        const auto rule = static_cast<BindRule>(r);
        if (!nc.has(rule)) continue;
        switch (rule) {
            case BindRule::DebugOpt:
                install(panel, control, &MainWorking_DEBUG_OPT, record);
                break;
            case BindRule::BrowseFile:
                install(panel, control, &MainWorking_BrowseFile, record);
                break;
            case BindRule::ExitPage:
                // Only a page has an owner, so an exit control on the main panel gets no callback.
                if (owner) {
                    install(panel, control, owner->closeHandler, owner);
                    owner->exitControl = control;
                }
                break;
            case BindRule::NtShowAgain:
                install(panel, control, &MainWorking_Mapping,
                        const_cast<MapPlace*>(mapPlace(&work->dialogSuppressed, false)));
                break;
            case BindRule::ExitDialog:
                install(panel, control, ho.popupClose, nullptr);
                break;
            case BindRule::IniEntry:
                // Only numbered settings that exist have a text; another
                // number would read whatever the shared buffer last held.
                if (nc.iniEntry >= 1 && nc.iniEntry <= hlc::common::kNumberedSettings)
                    setValueFromText(panel, control, ReadFromIniByNum(nc.iniEntry));
                // The setting number rides in the callback data, so a commit writes back to the
                // same numbered setting that filled the control.
                install(panel, control, &MainWorking_WriteINI, intData(nc.iniEntry));
                break;
            case BindRule::SetSoftName: {
                // The main panel is there before any port is open, when the
                // engine has not bound it yet.
                std::string title;
                int mainPanel = work->main.panel;
                if (mainPanel == 0) mainPanel = ui::panelForRole("main");
                if (mainPanel > 0) ui::GetPanelAttribute(mainPanel, ui::Attr::Title, title);
                // A title of two characters or fewer, including none at all when no main panel is
                // found, is replaced by the configured software name.
                if (title.size() <= 2)
                    title = hlc::common::readConfig(hlc::common::cfg::kSoftwareName);
                ui::SetCtrlVal(panel, control, title);
                break;
            }
            case BindRule::LogSwitch:
                if (ho.logColumns) ho.logColumns(panel, control, name, nc.logWithoutTime);
                // The log module hands over its start/stop object; the
                // toggle itself is the engine's.
                install(
                    panel, control,
                    ho.logSwitch ? ho.logSwitch : (ho.logWork ? &MainWorking_BrowseCB : nullptr),
                    ho.logWork);
                break;
            case BindRule::WriteCtrlHd:
                install(panel, control, ho.writeCtrlHd, ho.logWork);
                break;
            case BindRule::LedLeftPix:
                work->ledReferenceControl = control;
                break;
            case BindRule::Time: {
                int period = 0;
                ui::GetCtrlVal(panel, control, period);
                work->statusPollPeriod.store(period);
                break;
            }
            case BindRule::ComPower:
                PortCombo_InputComboValues(panel, control);
                // The 'f' text entry is added only while the table has room; unlike
                // registerOutput, a full table does not stop binding, and the combo's callback is
                // installed either way.
                if (record->outputCount < kMaxOutputs) {
                    OutputRecord* e = &record->outputs[record->outputCount++];
                    *e = OutputRecord{};
                    e->letter = 'f';
                    e->type = kTypeText;
                    e->index = 0;
                    e->mode = kModePlain;
                    e->control = control;
                    e->scale = 1.0f;
                }
                install(panel, control, ho.comSelectOnly, record);
                break;
            case BindRule::Resize:
                install(panel, control, &MainWorking_Resize, record);
                break;
            case BindRule::SaveAndReload2:
                // changed is set at binding; MainWorking_CloseOtherPanel resets it to 0 for the
                // page.
                record->changed.store(1);
                install(panel, control, ho.saveAndReload2, record);
                break;
            case BindRule::SaveAndReload:
                record->changed.store(1);
                install(panel, control, ho.saveAndReload, record);
                break;
            case BindRule::WheelPlace:
                if (ho.wheelPlace) ho.wheelPlace(panel, control, name);
                break;
            case BindRule::Strobe:
                if (ho.strobe) ho.strobe(record, panel, control);
                break;
            case BindRule::Graph: {
                // Breaking rather than returning lets the later rules of this control still apply.
                if (ho.graphReady && ho.graphReady()) break;  // passed over
                const bool window = nc.graph != GraphPlace::Plain;
                if (ho.graphAt) ho.graphAt(panel, control, -1, 50, 50, name, window);
                // Returning true ends this control's rules but not the binding; only a spectrum
                // window goes on to the later rules.
                if (nc.graph != GraphPlace::SpectrumWindow) return true;  // ends
                break;
            }
            case BindRule::OneShot:
                // Flags gather over all controls and reach MainWorking_InitAllControls, which
                // tests kOneShotAtBindFlag.
                flags |= nc.oneShot.flags();
                break;
            case BindRule::AllIn:
                // The flag follows the switch as it stands, so a panel bound
                // again (port change, LED columns) keeps sending when the
                // switch shows ON (issue 13, fault 12). A page's switch
                // counts as well as the main panel's.
                {
                    int on = 0;
                    ui::GetCtrlVal(panel, control, on);
                    // Only the value 1 counts as on; any other value clears the flag.
                    work->allIn.store(on == 1 ? 1 : 0);
                }
                // A page's switch is kept apart from the main panel's, so neither overwrites the
                // other.
                if (record == &work->page)
                    work->pageAllInSwitch = control;
                else
                    work->allInSwitch = control;
                install(panel, control, &MainWorking_CallBackAllIN, record);
                break;
            case BindRule::Scan:
                if (ho.scanControl) ho.scanControl(panel, control, name);
                break;
            case BindRule::Spectrum:
                if (ho.spectrumControl) ho.spectrumControl(record, panel, control, name);
                break;
            case BindRule::Graph3D:
                if (nc.graph3DItself) {
                    if (ho.graph3DItself) ho.graph3DItself(panel, name);
                } else if (ho.graph3DControl) {
                    ho.graph3DControl(panel, control);
                }
                break;
            case BindRule::Inquiry:
                registerInquiry(record, control, nc.inquiry);
                break;
            case BindRule::HardwareInfo:
                if (ho.productList) ho.productList(panel);
                break;
            case BindRule::SetSend:
                install(panel, control, &MainWorking_CallBackAllIN, record);
                break;
            case BindRule::Command:
                // A failed registration ends the whole walk: later controls get no first pass and
                // no control gets a second pass.
                if (!registerCommand(record, control, nc.command)) return false;
                break;
            case BindRule::Output:
                if (!registerOutput(record, control, nc.output)) return false;
                break;
            case BindRule::Script:
                // The script hook is optional; without it script controls are left unbound.
                if (record->script.InitB_Command)
                    record->script.InitB_Command(&record->script, record, control, nc.script.slot);
                break;
            case BindRule::ScriptRun:
                // With mainPanel set, the callback acts on the main panel's record even when the
                // button sits on a page.
                install(panel, control, &MainWorking_Call_BG,
                        nc.scriptButton.mainPanel ? &work->main : record);
                break;
            case BindRule::ScriptMaximum:
                install(panel, control, &MainWorking_Call_BChangeAttr,
                        nc.scriptButton.mainPanel ? &work->main : record);
                break;
            case BindRule::Count:
                break;
        }
        // Tested after the switch, so a control-ending rule is itself applied before the walk
        // moves to the next control.
        if (ruleEndsControl(rule)) return true;
    }
    return true;
}

GroupRecord* firstGroupOf(PanelWork* record, char letter) {
    // The i < kMaxGroups test keeps a count beyond the array from being followed.
    for (int i = 0; i < record->groupCount && i < kMaxGroups; ++i)
        if (record->groups[i].letter == letter) return &record->groups[i];
    return nullptr;
}

bool hasDebugText(const PanelWork* record) {
    for (int i = 0; i < record->outputCount && i < kMaxOutputs; ++i)
        if (record->outputs[i].letter == kDebugTextLetter) return true;
    return false;
}

// Runs only after every control's first pass, so a companion finds its group or output wherever it
// sits on the panel.
void secondPass(PanelWork* record, int control, const NameClass& nc,
                const std::vector<std::pair<int, std::string>>& all) {
    const int panel = record->panel;
    const Companion& c = nc.companion;
    switch (c.kind) {
        case CompanionKind::Enable: {
            // Groups come first; only when no group has the letter is an inquiry with it given the
            // control, always in its slot 0.
            if (!c.indexInRange) return;
            if (GroupRecord* g = firstGroupOf(record, c.letter)) {
                g->enable[c.index] = control;
                // SetSend is chosen only when the group is on request and the companion asks for
                // the letter; otherwise AllIN.
                const bool request = (g->flags & kGroupOnRequest) && c.requestsLetter;
                install(panel, control,
                        request ? &MainWorking_CallBackSetSend : &MainWorking_CallBackAllIN,
                        record);
                return;
            }
            for (int i = 0; i < record->inquiryCount && i < kMaxInquiries; ++i) {
                if (record->inquiries[i].letter == c.letter) {
                    record->inquiries[i].enable[0] = control;
                    return;
                }
            }
            return;
        }
        case CompanionKind::RawText: {
            int source = 0;
            for (const auto& [id, name] : all)
                if (isRawTextSource(nc.name, name)) source = id;
            if (source) install(panel, control, &MainWorking_ControNmPointer, intData(source));
            // Beside a debug text box the source is a command line: Enter sends.
            if (source && hasDebugText(record))
                install(panel, source, &MainWorking_CommandLine, nullptr);
            return;
        }
        case CompanionKind::Trigger: {
            bool any = false;
            // Every group with the letter is marked, not just the first; the callback is installed
            // only when at least one was found.
            for (int i = 0; i < record->groupCount && i < kMaxGroups; ++i) {
                if (record->groups[i].letter == c.letter) {
                    record->groups[i].flags |= kGroupOnRequest;
                    any = true;
                }
            }
            if (any) install(panel, control, &MainWorking_CallBackSetSend, record);
            return;
        }
        case CompanionKind::Scale: {
            if (!c.indexInRange) return;
            GroupRecord* g = firstGroupOf(record, c.letter);
            if (!g) return;
            // Only a Float control seeds the scale; any other keeps the 1.0f from registerCommand,
            // yet the mapping is installed in both cases.
            if (dataTypeOf(panel, control) == ui::DataType::Float) {
                double v = 0.0;
                ui::GetCtrlVal(panel, control, v);
                g->scale[c.index] = static_cast<float>(v);
            }
            install(panel, control, &MainWorking_Mapping,
                    const_cast<MapPlace*>(mapPlace(&g->scale[c.index], true)));
            return;
        }
        case CompanionKind::OptionWord: {
            for (int i = 0; i < record->outputCount && i < kMaxOutputs; ++i) {
                OutputRecord* e = &record->outputs[i];
                if (e->letter != c.letter) continue;
                int v = 0;
                ui::GetCtrlVal(panel, control, v);
                // Replaces the option word outright, so a TextBox bit or marked option bits set in
                // the first pass are lost; only the first output with the letter is changed.
                e->option = v;
                install(panel, control, &MainWorking_Mapping,
                        const_cast<MapPlace*>(mapPlace(&e->option, false)));
                return;
            }
            return;
        }
        case CompanionKind::Mirror:
            for (const auto& [id, name] : all) {
                // The first control whose constant name equals the referred name is mirrored;
                // names are compared exactly.
                if (name == c.referred) {
                    install(panel, control, &MainWorking_UpdateValOtherCnrl, intData(id));
                    return;
                }
            }
            return;
        default:
            return;
    }
}

// The walk itself, under the engine lock. `complete` is false when binding
// stopped early.
int bindUnderLock(PanelWork* record, int panel, PageOwner* owner, bool& complete) {
    // The mutex is recursive, so callees that take the engine lock again do not block.
    std::lock_guard<std::recursive_mutex> g(engineLock());
    record->panel = panel;
    // Tables are cleared first, so rebinding a panel starts from empty counts instead of adding to
    // the old ones.
    MainWorking_ClearTables(record);
    int flags = 0;
    const auto table = moduleHandOver();
    const ModuleHandOver& ho = *table;
    std::vector<std::pair<int, std::string>> all;
    // Ids and names are gathered and classified once; both passes and the RawText and Mirror
    // lookups all work from `all`.
    for (int id : ui::ctrlIds(panel)) all.emplace_back(id, constantName(panel, id));
    std::vector<NameClass> classes;
    classes.reserve(all.size());
    for (const auto& [id, name] : all) classes.push_back(classifyName(name));

    complete = true;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // An early stop skips the second pass and the plot names, and returns the flags gathered
        // so far.
        if (!firstPass(record, all[i].first, classes[i], owner, ho, flags)) {
            complete = false;
            return flags;
        }
    }
    for (std::size_t i = 0; i < all.size(); ++i) secondPass(record, all[i].first, classes[i], all);
    // Each 'D' output with an index of 0 or more hands its control's label to the plot as that
    // index's name.
    if (ho.plotName) {
        for (int i = 0; i < record->outputCount && i < kMaxOutputs; ++i) {
            const OutputRecord& e = record->outputs[i];
            if (e.letter != 'D' || e.index < 0) continue;
            std::string label;
            ui::GetCtrlAttribute(panel, e.control, ui::Attr::Label, label);
            ho.plotName(e.index, label);
        }
    }
    return flags;
}

}  // namespace

int MainWorking_InitAllControls(PanelWork* record, int panel, PageOwner* owner) {
    // A null record binds nothing and returns no flags.
    if (!record) return 0;
    bool complete = true;
    int flags = bindUnderLock(record, panel, owner, complete);
    // After an incomplete binding no one-shot lines are sent and the record is not marked as just
    // bound.
    if (!complete) return flags;
    // The "_ONE1" lines go out now; written without the engine lock held.
    if (flags & kOneShotAtBindFlag) {
        MainWorking_SendOne(record, 1);
        // The bit is removed so callers do not send the one-shot lines again;
        // MainWorking_InitAllControlsBegin passes the remaining flags on to
        // MainWorking_InitSaveAndSendOne.
        flags &= ~kOneShotAtBindFlag;
    }
    MainWorking* work = record->owner ? record->owner : &MainWork;
    MainWorking_MarkJustBound(work, record);
    return flags;
}

void MainWorking_InitAllControlsBegin(PanelWork* record, int panel) {
    if (!record) return;
    // A new connection: its controller owes no answer to an earlier "S" line.
    (record->owner ? record->owner : &MainWork)->labelInquiry.store(LabelInquiry::None);
    record->panel = panel;
    const int flags = MainWorking_InitAllControls(record, panel, nullptr);
    MainWorking_InitSaveAndSendOne(record, flags);
    MainWorking* work = record->owner ? record->owner : &MainWork;
    // The connection counter rises only after binding and saving, and stop is cleared before the
    // threads are started.
    work->connection.fetch_add(1);
    work->stop.store(0);
    // startThreads is optional; without it no threads are started here.
    if (auto start = moduleHandOver()->startThreads) start();
}

void MainWorking_InitOtherPanel(MainWorking* work, PageOwner* owner, int panel) {
    MainWorking* w = work ? work : &MainWork;
    {
        // The page is reset under the lock, which is released before binding takes it again.
        std::lock_guard<std::recursive_mutex> g(engineLock());
        w->page.panel = panel;
        MainWorking_ClearTables(&w->page);
        MainWorking_ClearRequests(&w->page);
        w->page.owner = w;
    }
    // The page's one-shot lines go out only when the flags equal kOneShotFlag exactly; any other
    // bit set with it means no send.
    if (MainWorking_InitAllControls(&w->page, panel, owner) == kOneShotFlag)
        MainWorking_SendOne(&w->page, 0);
}

void MainWorking_CloseOtherPanel(MainWorking* work) {
    MainWorking* w = work ? work : &MainWork;
    {
        std::lock_guard<std::recursive_mutex> g(engineLock());
        // Panel 0 marks the page as closed.
        w->page.panel = 0;
        w->page.changed.store(0);
        MainWorking_ClearTables(&w->page);
        MainWorking_ClearRequests(&w->page);
        // A page closed before its one-shot scripts went out has none left.
        MainWorking_ClearJustBound(w, &w->page);
    }
    // Called after the lock is released.
    if (auto gone = moduleHandOver()->debugPanelGone) gone();
}

int MainWorking_WriteINI(int panel, int control, int event, void* data, int, int) {
    // Only commit events write a setting; every other event is ignored.
    if (event != ui::EVENT_COMMIT) return 0;
    const int number = static_cast<int>(reinterpret_cast<std::intptr_t>(data));
    int size = 0;
    // A first call with no buffer asks for the size; the second fills the text, and anything but 1
    // from it writes nothing.
    MainWorking_GetAtrrValeAsChar(panel, control, kAttributeValue, nullptr, &size);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (MainWorking_GetAtrrValeAsChar(panel, control, kAttributeValue, text.data(), &size) != 1)
        return 0;
    WriteFromIniByNum(number, text.c_str());
    return 0;
}
