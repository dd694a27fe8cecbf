#include "app/view_kit/discard_question.h"

#include "app/localized.h"

#include <QMessageBox>
#include <QPushButton>

namespace tavlin {

QMessageBox* askDiscardChanges(QWidget* parent, std::function<void(bool discard)> answered) {
    auto* box = new QMessageBox(QMessageBox::Warning, localized("Не сохранять изменения?"),
                                localized("Не сохранять изменения?"), QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("discardQuestion"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* discard = box->addButton(localized("Не сохранять"), QMessageBox::DestructiveRole);
    QPushButton* back = box->addButton(localized("Вернуться к записи"), QMessageBox::RejectRole);
    box->setDefaultButton(back);
    box->setEscapeButton(back);
    QObject::connect(box, &QMessageBox::finished, box, [box, discard, answered = std::move(answered)] {
        if (answered) answered(box->clickedButton() == discard);
    });
    box->open();
    return box;
}

}  // namespace tavlin
