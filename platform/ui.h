#pragma once
// The panel run-time: a toolkit-neutral, thread-safe model of panels,
// controls and menu bars, addressed by integer handles.
//
// Threading rule: every function of the panel API may be called from any
// thread. The model is guarded by one internal mutex that is never held while
// a callback, an observer or a front-end runs. Setting a value from code never
// fires the control's callback. Callbacks run on the thread of the call that
// runs them, as stated at each such call: a user's action (the user*
// functions, which front-ends and the driver call on the main thread) runs
// them on the main thread; CallCtrlCallback and CallPanelCallback run them on
// the calling thread. Setters never wait for the main thread: front-ends are
// told of changes through an observer that must not block.
//
// Naming: the run-time's own operations keep their historic names
// (LoadPanel, SetCtrlVal, CallCtrlCallback, PlotXY, MessagePopup, ...), so
// code written against them reads as it always did. Calls this program added
// to the run-time are namespaced camelCase (hlc::ui::plotSharedChunk,
// appendPlotChunk, dropGraphPlotFront, messagePopupDetail, userSetValue,
// snapshotCtrl, ...), so a reader can tell the two apart.
//
// The API by topic (include this umbrella, not the parts):
//   ui_core.h      events, keys, results, kinds; panels, controls, values,
//                  callbacks
//   ui_attrs.h     attributes of controls and panels
//   ui_lists.h     rings, list boxes, radio groups and text boxes
//   ui_menus.h     menu bars
//   ui_plots.h     graphs
//   ui_tables.h    tables
//   ui_graph3d.h   3D graphs (namespace g3d)
//   ui_dialogs.h   message, confirmation, prompt and file dialogs
//   ui_observer.h  user actions, the observer and snapshots (front-ends)
#include "platform/ui_attrs.h"
#include "platform/ui_core.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_graph3d.h"
#include "platform/ui_lists.h"
#include "platform/ui_menus.h"
#include "platform/ui_observer.h"
#include "platform/ui_plots.h"
#include "platform/ui_tables.h"
