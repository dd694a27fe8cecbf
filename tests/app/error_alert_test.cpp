#include "app/view_kit/error_alert.h"
#include "view_kit_fixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QWidget>

namespace tavlin {
namespace {

class ErrorAlertTest : public testsupport::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        window_ = std::make_unique<QWidget>();
        window_->resize(600, 400);
        window_->show();
        alert_ = new ErrorAlert(*model_, window_.get());
    }
    void TearDown() override {
        window_.reset();
        ModelFixture::TearDown();
    }
    int openBoxes() const { return window_->findChildren<QMessageBox*>().size(); }

    std::unique_ptr<QWidget> window_;
    ErrorAlert* alert_ = nullptr;
};

TEST_F(ErrorAlertTest, OneAlertShowsTheNewestMessageAsWritten) {
    EXPECT_EQ(alert_->box(), nullptr);
    model_->setErrorMessage(QStringLiteral("Первая ошибка."));
    QMessageBox* box = alert_->box();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Ошибка"));
    EXPECT_EQ(box->text(), QStringLiteral("Первая ошибка."));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("OK"));

    const QString markup = QStringLiteral("Не найдено: <img src=file:///etc/hostname>");
    model_->setErrorMessage(markup);
    EXPECT_EQ(alert_->box(), box);
    EXPECT_EQ(box->text(), markup);
    testsupport::settle();
    EXPECT_EQ(openBoxes(), 1);
}

TEST_F(ErrorAlertTest, ClosingClearsTheMessageAndTheSameMessageShowsAgain) {
    model_->setErrorMessage(QStringLiteral("Не получилось."));
    ASSERT_NE(alert_->box(), nullptr);
    alert_->box()->buttons().first()->click();
    testsupport::settle();
    EXPECT_FALSE(model_->errorMessage());
    EXPECT_EQ(alert_->box(), nullptr);
    EXPECT_EQ(openBoxes(), 0);

    model_->setErrorMessage(QStringLiteral("Не получилось."));
    ASSERT_NE(alert_->box(), nullptr);
    EXPECT_TRUE(alert_->box()->isVisible());
    EXPECT_EQ(alert_->box()->text(), QStringLiteral("Не получилось."));
}

TEST_F(ErrorAlertTest, AnEmptyMessageStillShowsTheAlertAndEscapeDismissesIt) {
    model_->setErrorMessage(QString());
    ASSERT_NE(alert_->box(), nullptr);
    EXPECT_TRUE(alert_->box()->text().isEmpty());
    alert_->box()->reject();
    testsupport::settle();
    EXPECT_FALSE(model_->errorMessage());
}

TEST_F(ErrorAlertTest, AMessageClearedElsewhereClosesTheAlert) {
    model_->setErrorMessage(QStringLiteral("Нет связи с сервером. Проверьте интернет."));
    ASSERT_NE(alert_->box(), nullptr);
    model_->setErrorMessage(std::nullopt);
    testsupport::settle();
    EXPECT_EQ(alert_->box(), nullptr);
}

TEST_F(ErrorAlertTest, AFailedStoreOperationReachesTheAlertAsItsSentence) {
    const EntityID missing = EntityID::generate(testsupport::utcInstant(2026, 3, 6, 9, 0));
    model_->perform([missing](const TavlinStore& store) { store.setDone(missing, true); });
    testsupport::settle();
    ASSERT_NE(alert_->box(), nullptr);
    EXPECT_EQ(alert_->box()->text(), QStringLiteral("Эта запись уже удалена — возможно, на другом устройстве."));
}

}  // namespace
}  // namespace tavlin
