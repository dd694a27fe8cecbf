#include "app/view_kit/undo_toast.h"
#include "view_kit_fixture.h"

#include <QLabel>
#include <QPushButton>

#include <atomic>
#include <stdexcept>

namespace tavlin {
namespace {

class UndoToastTest : public testsupport::ModelFixture {
protected:
    UndoToastModel::Clock clock() {
        return [this] { return now_; };
    }
    StoreOperation counting() {
        return [this](const TavlinStore&) { ++undone_; };
    }
    qint64 now_ = 1000;
    std::atomic<int> undone_{0};
};

TEST_F(UndoToastTest, ExpiryIsKeyedByTheOffer) {
    UndoToastModel toast(*model_, clock());
    model_->offerUndo(QStringLiteral("Удалено: «Купить молоко»"), counting());
    ASSERT_TRUE(toast.shown());
    const QUuid first = toast.shown()->id;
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
    now_ = 9999;
    toast.tick();
    EXPECT_TRUE(model_->undoOffer());
    now_ = 10000;
    toast.tick();
    EXPECT_FALSE(model_->undoOffer());
    EXPECT_FALSE(toast.shown());
    testsupport::settle();
    EXPECT_EQ(undone_, 0);
}

TEST_F(UndoToastTest, UndoRunsOnceAndRemovesTheToast) {
    QWidget host;
    host.resize(900, 600);
    host.show();
    UndoToast toast(*model_, &host, clock());
    EXPECT_FALSE(toast.isVisible());
    model_->offerUndo(QStringLiteral("Удалено: «Отчёт»"), counting());
    ASSERT_TRUE(toast.isVisible());
    EXPECT_EQ(toast.messageLabel()->text(), QStringLiteral("Удалено: «Отчёт»"));
    EXPECT_EQ(toast.undoButton()->text(), QStringLiteral("Отменить"));

    toast.undoButton()->click();
    toast.undoButton()->click();  // the offer is gone: nothing more runs
    testsupport::settle();
    EXPECT_EQ(undone_, 1);
    EXPECT_FALSE(model_->undoOffer());
    EXPECT_FALSE(toast.isVisible());
}

TEST_F(UndoToastTest, AFailingUndoShowsItsSentence) {
    UndoToastModel toast(*model_, clock());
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
    model_->offerUndo(QString(400, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("слово ")), counting());
    ASSERT_TRUE(toast.isVisible());
    EXPECT_LE(toast.width(), 520 - 32);
    EXPECT_EQ(toast.x(), (2000 - toast.width()) / 2);
    EXPECT_EQ(toast.geometry().bottom() + 1, 800 - 16);
    EXPECT_LE(toast.messageLabel()->height(), toast.messageLabel()->fontMetrics().lineSpacing() * 2 + 2);
    EXPECT_TRUE(toast.undoButton()->isVisible());
    EXPECT_GE(toast.undoButton()->geometry().right(), toast.width() - 16 - 2);

    host.resize(300, 500);
    testsupport::settle();
    EXPECT_LE(toast.width(), 300 - 32);
    EXPECT_EQ(toast.geometry().bottom() + 1, 500 - 16);
}

}  // namespace
}  // namespace tavlin
