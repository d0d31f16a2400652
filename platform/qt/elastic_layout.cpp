/*
 * Decides which panel items grow or shrink with the window and how far. followsOf marks an item's
 * edges that lie near the panel edge, minimumSize turns all items into the smallest client area
 * that cuts none, and followRect gives a following item its size for a given slack.
 * framesAFollower lets a decoration follow only when it contains a stretchable item.
 */
#include "platform/qt/elastic_layout.h"

#include <algorithm>
#include <cstdlib>

namespace hlc::ui {

namespace {

// An item that starts past the panel's edge is off the panel already (a
// chart the panel was narrowed to hide, say): it neither follows nor holds.
bool onPanel(const LayoutItem& item, QSize panel) {
    return item.visible && item.rect.left() < panel.width() && item.rect.top() < panel.height();
}

// An item already smaller than its floor keeps its own size as floor; a zero floor still counts as
// 1.
int floorOf(int size, int floor) {
    return std::min(size, std::max(floor, 1));
}

}  // namespace

bool stretchableKind(CtrlKind kind) {
    switch (kind) {
        case CtrlKind::Graph:
        case CtrlKind::Graph3D:
        case CtrlKind::Table:
        case CtrlKind::Decoration:
            return true;
        default:
            return false;
    }
}

// Stops at the first contained item; e.g. frame 400x300 holding 360x260 with floor 320x200 gives
// floor 360x240.
bool framesAFollower(const QRect& frame, const std::vector<LayoutItem>& items, QSize* floor) {
    for (const LayoutItem& item : items) {
        if (!item.canStretch || !item.visible || item.rect.isEmpty() || !frame.contains(item.rect))
            continue;
        if (floor) {
            const QSize held = item.rect.size();
            *floor = frame.size() - held +
                     QSize(floorOf(held.width(), item.floor.width()),
                           floorOf(held.height(), item.floor.height()));
        }
        return true;
    }
    return false;
}

Follows followsOf(const LayoutItem& item, QSize panel) {
    if (!item.canStretch || !onPanel(item, panel) || item.rect.isEmpty()) return {};
    const int right = item.rect.left() + item.rect.width();
    const int bottom = item.rect.top() + item.rect.height();
    // E.g. panel 800 wide, item at left 100 with width 680: right is 780, |800-780| = 20 <= 24, so
    // x follows.
    return {std::abs(panel.width() - right) <= kElasticEdge,
            std::abs(panel.height() - bottom) <= kElasticEdge};
}

QSize minimumSize(const std::vector<LayoutItem>& items, QSize panel) {
    bool anyX = false, anyY = false;
    int needW = 0, needH = 0;
    for (const LayoutItem& item : items) {
        if (!onPanel(item, panel) || item.rect.isEmpty()) continue;
        const Follows f = followsOf(item, panel);
        const QRect& r = item.rect;
        const int right = r.left() + r.width();
        const int bottom = r.top() + r.height();
        if (f.x) {
            anyX = true;
            // Following item: left plus floor plus its margin; e.g. 100 + 320 + 20 = 440 on an 800
            // panel.
            needW = std::max(needW, r.left() + floorOf(r.width(), item.floor.width()) +
                                        std::max(0, panel.width() - right));
        } else {
            // A fixed item must fit whole, but a part past the panel does not raise the need.
            needW = std::max(needW, std::min(right, panel.width()));
        }
        if (f.y) {
            anyY = true;
            needH = std::max(needH, r.top() + floorOf(r.height(), item.floor.height()) +
                                        std::max(0, panel.height() - bottom));
        } else {
            needH = std::max(needH, std::min(bottom, panel.height()));
        }
    }
    // Never larger than the panel itself.
    return {anyX ? std::min(needW, panel.width()) : panel.width(),
            anyY ? std::min(needH, panel.height()) : panel.height()};
}

QRect followRect(const LayoutItem& item, QSize panel, QSize slack) {
    QRect r = item.rect;
    const Follows f = followsOf(item, panel);
    if (f.x)
        r.setWidth(std::max(floorOf(r.width(), item.floor.width()), r.width() + slack.width()));
    if (f.y)
        r.setHeight(
            std::max(floorOf(r.height(), item.floor.height()), r.height() + slack.height()));
    return r;
}

}  // namespace hlc::ui
