/*
 * Follows an undo offer from its start to its expiry or use, checks how the toast is placed and
 * animated, and then checks which desktop settings ask for reduced motion. The offer lives in
 * AppModel; UndoToastModel times it by a clock in milliseconds passed to it, and UndoToast shows
 * it over a host widget. Tests expire offers by moving now_ and calling tick(), and step through
 * animations with setCurrentTime(), so none has to wait for real time to pass. The reduced-motion
 * switch is shared, so the fixture turns it off after each test.
 */
#include "app/view_kit/undo_toast.h"
#include "app/view_kit/reduced_motion.h"
#include "view_kit_fixture.h"

#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>

#include <atomic>
#include <stdexcept>

namespace tavlin {
namespace {

class UndoToastTest : public testsupport::ViewKitFixture {
protected:
    // The function reads now_ on each call, so a test can move time after handing the clock over.
    // It refers to the fixture and must not outlive it.
    UndoToastModel::Clock clock() {
        return [this] { return now_; };
    }
    StoreOperation counting() {
        return [this](const TavlinStore&) { ++undone_; };
    }
    void TearDown() override {
        // Without this, a test that turns reduced motion on would take the animations away from
        // the tests after it.
        ReducedMotion::shared().setReduced(false);
        ViewKitFixture::TearDown();
    }
    qint64 now_ = 1000;
    // Atomic, so the count holds even if the operation runs on a thread other than the test's.
    std::atomic<int> undone_{0};
};

TEST_F(UndoToastTest, ExpiryIsKeyedByTheOffer) {
    UndoToastModel toast(*model_, clock());
    model_->offerUndo(QStringLiteral("Удалено: «Купить молоко»"), counting());
    ASSERT_TRUE(toast.shown());
    // Kept because the next offer has the same text, and only the id tells the two apart.
    const QUuid first = toast.shown()->id;
    // Offered at 1000 with a life of 6000 ms: 1000 + 6000 = 7000.
    EXPECT_EQ(toast.deadline(), 7000);

    // A second offer with the same text 3 s later is a new offer with its own 6 s.
    now_ = 4000;
    model_->offerUndo(QStringLiteral("Удалено: «Купить молоко»"), counting());
    ASSERT_TRUE(toast.shown());
    EXPECT_NE(toast.shown()->id, first);
    EXPECT_EQ(toast.deadline(), 10000);

    now_ = 7000;  // the first offer's time: it must not clear the second
    toast.tick();
    EXPECT_TRUE(model_->undoOffer());
    // One millisecond before the deadline the offer still stands; at 10000 exactly it goes, so the
    // deadline itself counts as expired.
    now_ = 9999;
    toast.tick();
    EXPECT_TRUE(model_->undoOffer());
    now_ = 10000;
    toast.tick();
    EXPECT_FALSE(model_->undoOffer());
    EXPECT_FALSE(toast.shown());
    // Settling first lets an undo started by mistake show up in the count: expiry has to drop the
    // operation, not run it.
    testsupport::settle();
    EXPECT_EQ(undone_, 0);
}

TEST_F(UndoToastTest, UndoRunsOnceAndRemovesTheToast) {
    QWidget host;
    host.resize(900, 600);
    // A child widget counts as visible only while its parent is shown, so the checks of the
    // toast's visibility need this.
    host.show();
    UndoToast toast(*model_, &host, clock());
    EXPECT_FALSE(toast.isVisible());
    model_->offerUndo(QStringLiteral("Удалено: «Отчёт»"), counting());
    ASSERT_TRUE(toast.isVisible());
    EXPECT_EQ(toast.messageLabel()->text(), QStringLiteral("Удалено: «Отчёт»"));
    EXPECT_EQ(toast.undoButton()->text(), QStringLiteral("Отменить"));

    toast.undoButton()->click();
    toast.undoButton()->click();  // the offer is gone: nothing more runs
    // The count is read after settling, so a second run still on its way would be caught.
    testsupport::settle();
    EXPECT_EQ(undone_, 1);
    EXPECT_FALSE(model_->undoOffer());
    EXPECT_FALSE(toast.isVisible());
}

TEST_F(UndoToastTest, AFailingUndoShowsItsSentence) {
    UndoToastModel toast(*model_, clock());
    // The id is newly generated, so no entry has it and setDone() fails as it does for an entry
    // that has been deleted.
    model_->offerUndo(QStringLiteral("Удалено: «Отчёт»"),
                      [](const TavlinStore& store) { store.setDone(EntityID::generate(store.now()), false); });
    toast.undo();
    testsupport::settle();
    ASSERT_TRUE(model_->errorMessage());
    EXPECT_EQ(*model_->errorMessage(), QStringLiteral("Эта запись уже удалена — возможно, на другом устройстве."));
}

TEST_F(UndoToastTest, TheToastStaysNarrowAndCutsLongTextToTwoLines) {
    QWidget host;
    host.resize(2000, 800);
    host.show();
    UndoToast toast(*model_, &host, clock());
    // Each of the 400 letters becomes a word and a space, six characters, so the text has 400 * 6
    // = 2400 characters, far more than two lines hold.
    model_->offerUndo(QString(400, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("слово ")), counting());
    ASSERT_TRUE(toast.isVisible());
    // At most 520 - 32 = 488 wide although the host has 2000; at that width the left edge is at
    // (2000 - 488) / 2 = 756.
    EXPECT_LE(toast.width(), 520 - 32);
    EXPECT_EQ(toast.x(), (2000 - toast.width()) / 2);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge: 800 -
    // 16 = 784.
    EXPECT_EQ(toast.geometry().bottom() + 1, 800 - 16);
    EXPECT_LE(toast.messageLabel()->height(), toast.messageLabel()->fontMetrics().lineSpacing() * 2 + 2);
    EXPECT_TRUE(toast.undoButton()->isVisible());
    // Long text must not move the button away from the right side or squeeze it out.
    EXPECT_GE(toast.undoButton()->geometry().right(), toast.width() - 16 - 2);

    // A toast already shown has to follow its host: at most 300 - 32 = 268 wide, with its lower
    // edge at 500 - 16 = 484.
    host.resize(300, 500);
    testsupport::settle();
    EXPECT_LE(toast.width(), 300 - 32);
    EXPECT_EQ(toast.geometry().bottom() + 1, 500 - 16);
}

TEST_F(UndoToastTest, TheToastSlidesUpAndFadesInAndLeavesTheSameWay) {
    QWidget host;
    host.resize(900, 600);
    host.show();
    UndoToast toast(*model_, &host, clock());
    model_->offerUndo(QStringLiteral("Удалено: «Отчёт»"), counting());
    ASSERT_TRUE(toast.isVisible());
    // It rests in place for layout and clicks, and is drawn from below the bottom edge, transparent, at first.
    EXPECT_EQ(toast.geometry().bottom() + 1, 600 - 16);
    // The height plus the gap below it: a toast 40 high travels 56, just enough to start wholly
    // outside the host.
    EXPECT_EQ(toast.effect()->travel(), toast.height() + 16);
    ASSERT_EQ(toast.entrance()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(toast.entrance()->targetObject(), toast.effect());
    EXPECT_EQ(toast.effect()->progress(), 0.0);
    toast.entrance()->setCurrentTime(UndoToast::transitionMs / 2);
    // More than half the way at half the time, so the entrance runs ahead of an even pace at this
    // point.
    EXPECT_GT(toast.effect()->progress(), 0.5);
    EXPECT_LT(toast.effect()->progress(), 1.0);
    toast.entrance()->setCurrentTime(UndoToast::transitionMs);
    EXPECT_EQ(toast.effect()->progress(), 1.0);

    // A newer offer, even with the same text, enters anew while a picture of the older toast leaves.
    model_->offerUndo(QStringLiteral("Удалено: «Отчёт»"), counting());
    EXPECT_EQ(toast.entrance()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(toast.effect()->progress(), 0.0);
    // A QPointer becomes null when its widget is deleted, so the test can ask later whether the
    // picture still exists.
    const QPointer<QWidget> older = toast.leaving();
    ASSERT_TRUE(older);
    // The entrance runs to its end here, because the next picture is expected to start leaving
    // from a progress of 1.
    toast.entrance()->setCurrentTime(UndoToast::transitionMs);

    // The offer is gone: the toast itself hides at once, its picture moves down out of the window and fades.
    model_->setUndoOffer(std::nullopt);
    EXPECT_FALSE(toast.isVisible());
    const QPointer<QWidget> leaving = toast.leaving();
    ASSERT_TRUE(leaving);
    EXPECT_NE(leaving, older);
    EXPECT_TRUE(leaving->isVisible());
    // The picture takes the exact place of the hidden toast, so the change from one to the other
    // does not jump.
    EXPECT_EQ(leaving->geometry(), toast.geometry());
    // A graphics effect serves one widget at a time, so the picture needs its own, apart from the
    // toast's.
    auto* effect = qobject_cast<ToastEffect*>(leaving->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->progress(), 1.0);
    EXPECT_EQ(effect->travel(), toast.height() + 16);
    // The animation is a child of the picture and is deleted along with it.
    auto* exit = leaving->findChild<QPropertyAnimation*>();
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->state(), QAbstractAnimation::Running);
    exit->setCurrentTime(UndoToast::transitionMs / 2);
    EXPECT_GT(effect->progress(), 0.0);
    EXPECT_LT(effect->progress(), 1.0);
    exit->setCurrentTime(UndoToast::transitionMs);
    EXPECT_EQ(effect->progress(), 0.0);
    // A deferred delete happens only when its event is handled; sending it by hand spares the test
    // an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(leaving) << "the picture goes once it is out";
}

TEST_F(UndoToastTest, WithReducedMotionTheToastComesAndGoesWithoutMoving) {
    ReducedMotion::shared().setReduced(true);
    QWidget host;
    host.resize(900, 600);
    host.show();
    UndoToast toast(*model_, &host, clock());
    model_->offerUndo(QStringLiteral("Удалено: «Отчёт»"), counting());
    ASSERT_TRUE(toast.isVisible());
    // With no animation to raise it, the progress has to be 1 from the start, or the toast would
    // stay transparent.
    EXPECT_NE(toast.entrance()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(toast.effect()->progress(), 1.0);
    model_->offerUndo(QStringLiteral("Удалено: «Отчёт»"), counting());
    EXPECT_EQ(toast.effect()->progress(), 1.0);
    // Expiry clears the offer without a transition.
    now_ += UndoToastModel::lifetimeMs;
    // now_ has reached 1000 + 6000 = 7000, the deadline of the second offer too, since both were
    // made at 1000.
    toast.state().tick();
    EXPECT_FALSE(model_->undoOffer());
    EXPECT_FALSE(toast.isVisible());
    EXPECT_FALSE(toast.leaving());
}

TEST(ReducedMotionTest, PublishedSettingsThatAskForIt) {
    struct Case {
        const char* group;
        const char* key;
        QVariant value;
        // No value means that the setting gives no answer about motion, which is not the same as a
        // "no".
        std::optional<bool> expected;
    };
    // The settings differ in sense: a reduced-motion of 1 asks for it, but so does an
    // enable-animations of false, and a duration factor does at 0 and not at 0.5. A value wrapped
    // in a QDBusVariant has to be unwrapped first. An unrelated key or a value of the wrong type
    // gives no answer.
    const Case cases[] = {
        {"org.freedesktop.appearance", "reduced-motion", QVariant(1u), true},
        {"org.freedesktop.appearance", "reduced-motion", QVariant(0u), false},
        {"org.freedesktop.appearance", "reduced-motion", QVariant::fromValue(QDBusVariant(QVariant(1u))), true},
        {"org.gnome.desktop.interface", "enable-animations", QVariant(false), true},
        {"org.gnome.desktop.interface", "enable-animations", QVariant(true), false},
        {"org.kde.kdeglobals.KDE", "AnimationDurationFactor", QVariant(0.0), true},
        {"org.kde.kdeglobals.KDE", "AnimationDurationFactor", QVariant(0.5), false},
        {"org.freedesktop.appearance", "color-scheme", QVariant(1u), std::nullopt},
        {"org.gnome.desktop.interface", "enable-animations", QVariant(QStringLiteral("no")), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            ReducedMotion::asksForReducedMotion(QString::fromLatin1(c.group), QString::fromLatin1(c.key), c.value),
            c.expected)
            << c.group << " " << c.key;
    }
}

}  // namespace
}  // namespace tavlin
