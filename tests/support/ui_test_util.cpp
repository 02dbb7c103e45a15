/*
 * Drives Qt windows from tests by numeric control id. click(), typeText() and chooseItem() look
 * the control up through findControl(), cast it to the widget kinds they support and return false
 * when none fits. Input goes in as simulated mouse and key events, except that list choices are
 * set directly. Posted events and deferred deletions are run by separate calls.
 */
#include "tests/support/ui_test_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace uitest {

QWidget* findControl(QWidget* window, int id) {
    if (!window)
        return nullptr;
    // Controls are matched by object name, id 12 being "ctrl_12", at any depth below window but
    // not window itself. With duplicates the first one found wins.
    const auto all = window->findChildren<QWidget*>(QStringLiteral("ctrl_%1").arg(id));
    return all.isEmpty() ? nullptr : all.first();
}

bool click(QWidget* window, int id) {
    // qobject_cast passes a null pointer through, so a missing control and one that is no button
    // both end in the same false.
    auto* b = qobject_cast<QAbstractButton*>(findControl(window, id));
    if (!b || !b->isEnabled())
        return false;
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    return true;
}

bool typeText(QWidget* window, int id, const std::string& text) {
    QWidget* w = findControl(window, id);
    if (!w || !w->isEnabled())
        return false;
    w->setFocus(Qt::OtherFocusReason);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->selectAll();
        // Typing no keys would leave the selected old text in place, so Delete removes it.
        if (text.empty())
            QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, QString::fromStdString(text));
        return true;
    }
    if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        pe->selectAll();
        QTest::keyClicks(pe, QString::fromStdString(text));
        return true;
    }
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->isEditable()) {
        cb->lineEdit()->selectAll();
        QTest::keyClicks(cb->lineEdit(), QString::fromStdString(text));
        return true;
    }
    return false;
}

// Valid indexes run from 0 to count - 1; -1, which Qt takes as "no selection", is refused.
bool chooseItem(QWidget* window, int id, int index) {
    QWidget* w = findControl(window, id);
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && index >= 0 && index < cb->count()) {
        // The index is set before the signals go out, so their handlers already read the new
        // choice.
        cb->setCurrentIndex(index);
        // A choice in the list confirms it, also when the item was current already.
        emit cb->activated(index);
        emit cb->textActivated(cb->itemText(index));
        return true;
    }
    if (auto* lb = qobject_cast<QListWidget*>(w); lb && index >= 0 && index < lb->count()) {
        lb->setCurrentRow(index);
        return true;
    }
    return false;
}

// grab() renders the widget into a pixmap, so this works on the offscreen platform too.
bool grabToPng(QWidget* window, const std::string& path) {
    if (!window)
        return false;
    return window->grab().save(QString::fromStdString(path), "PNG");
}

void flushDeletes() {
    // Deferred deletions run when an event loop turns, not from plain processing.
    QEventLoop loop;
    // The zero timer ends the loop as soon as it has turned, so the call does not wait for further
    // events.
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void processEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}  // namespace uitest
