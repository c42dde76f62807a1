/*
 * Turns the preferences' health into the kind, badge and detail text the user sees. The state
 * decides first: ok and unavailable return at once, while readOnly and failing go on to the checks
 * of the fault. The waiting() clause joins the cause to the sentence on what happens next, so the
 * count of changes reads alike in each detail that has one.
 */
#include "state/data_state.h"

namespace {

// "，有 3 条改动还没有写入本机。" or, with nothing waiting, that changes cannot be kept now.
QString waiting(int unsaved) {
    if (unsaved > 0) return QStringLiteral("，有 %1 条改动还没有写入本机。").arg(unsaved);
    return QStringLiteral("，改动暂时无法保存到本机。");
}

}  // namespace

DataState DataState::of(const PrefsHealth& h) {
    DataState s;
    s.unsaved = h.unsaved;
    switch (h.state) {
    case PrefsHealth::State::ok:
        return s;
    case PrefsHealth::State::unavailable:
        s.kind = Kind::unreadable;
        s.badge = QStringLiteral("无法读取本机数据");
        s.detail = QStringLiteral("无法读取本机数据，本次的改动不会保存到本机。");
        return s;
    case PrefsHealth::State::readOnly:
    case PrefsHealth::State::failing:
        break;
    }
    // Tested before readOnly, since the fault may be diskFull in either remaining state, and the
    // user can then help by freeing space.
    if (h.fault == PrefsFault::diskFull) {
        s.kind = Kind::diskFull;
        s.badge = QStringLiteral("磁盘已满");
        s.detail = QStringLiteral("磁盘没有剩余空间") + waiting(h.unsaved) + QStringLiteral("腾出空间后会自动保存。");
        return s;
    }
    if (h.state == PrefsHealth::State::readOnly) {
        s.kind = Kind::readOnly;
        s.badge = QStringLiteral("本机数据只能读取");
        const QString file = h.blocker.isEmpty() ? QString() : QStringLiteral("（无法写入 %1）").arg(h.blocker);
        s.detail = QStringLiteral("数据文件只能读取") + file + waiting(h.unsaved) + QStringLiteral("文件可以写入后会自动保存。");
        return s;
    }
    // Only failing with a fault other than diskFull gets here, so the fault picks just the detail;
    // kind and badge are shared.
    s.kind = Kind::unsaved;
    s.badge = QStringLiteral("有 %1 条改动未保存").arg(h.unsaved);
    switch (h.fault) {
    case PrefsFault::busy:
        s.detail = QStringLiteral("数据文件正被其他程序占用") + waiting(h.unsaved) + QStringLiteral("它放开后会自动保存。");
        break;
    case PrefsFault::readOnly:
        s.detail = QStringLiteral("数据文件暂时无法写入") + waiting(h.unsaved) + QStringLiteral("应用会自动重试。");
        break;
    case PrefsFault::corrupt:
        s.detail = QStringLiteral("数据文件已损坏，正在恢复") + waiting(h.unsaved);
        break;
    default:
        s.detail = QStringLiteral("写入本机数据时出现读写错误") + waiting(h.unsaved) + QStringLiteral("应用会自动重试。");
        break;
    }
    return s;
}
