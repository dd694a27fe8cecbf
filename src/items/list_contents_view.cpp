#include "items/list_contents_view.h"

#include "app/localized.h"
#include "items/row_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlin {

ListContentsView::ListContentsView(AppModel* app, ListContentsModel* model, QWidget* parent)
    : QWidget(parent),
      app_(app),
      model_(model),
      back_(new QToolButton(this)),
      title_(new QLabel(this)),
      newEntry_(new QToolButton(this)),
      list_(new ItemListView(model->rows(), this)),
      empty_(new QLabel(this)) {
    model_->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 0);
    back_->setIcon(RowStyle::shared().iconFor(QStringLiteral("chevron.left")));
    back_->setAutoRaise(true);
    bar->addWidget(back_);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    QFont heading = title_->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.25);
    title_->setFont(heading);
    bar->addWidget(title_, 1);
    newEntry_->setIcon(RowStyle::shared().iconFor(QStringLiteral("plus")));
    newEntry_->setAutoRaise(true);
    bar->addWidget(newEntry_);
    layout->addLayout(bar);
    layout->addWidget(list_, 1);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setTextFormat(Qt::PlainText);
    layout->addWidget(empty_, 1);

    list_->rowDelegate()->setHoverActions([this](int row) {
        std::vector<RowAction> actions;
        const Occurrence& occurrence = model_->rows()->entry(row).occurrence;
        if (auto done = ItemRow::doneAction(occurrence)) actions.push_back({QStringLiteral("done"), done->title, done->symbol});
        actions.push_back({QStringLiteral("delete"), localized("Удалить"), QStringLiteral("trash"), true});
        return actions;
    });
    connect(list_->rowDelegate(), &ItemRowDelegate::actionTriggered, this, [this](int row, const QString& id) {
        const Item item = model_->rows()->entry(row).occurrence.item;
        if (id == QLatin1String("done")) model_->rows()->toggleDone(row);
        if (id == QLatin1String("delete")) model_->requestDelete(item);
    });
    list_->setDeleteAction([this](int row) { model_->requestDelete(model_->rows()->entry(row).occurrence.item); });
    list_->setContextMenu([this](QMenu& menu, int row) {
        const Item item = model_->rows()->entry(row).occurrence.item;
        for (auto entry : ListContentsModel::menu(item)) {
            QAction* action = menu.addAction(RowStyle::shared().iconFor(ListContentsModel::menuSymbol(entry)),
                                             ListContentsModel::menuTitle(entry));
            connect(action, &QAction::triggered, this, [this, entry, item] { model_->trigger(entry, item); });
        }
    });
    connect(back_, &QToolButton::clicked, this, &ListContentsView::backRequested);
    connect(newEntry_, &QToolButton::clicked, this, [this] {
        if (app_) app_->setPresented(Presented::newEntry(model_->newEntryListId(), std::nullopt, false));
    });
    connect(model_, &ListContentsModel::itemsChanged, this, &ListContentsView::refresh);
    connect(model_, &ListContentsModel::deletingSeriesChanged, this, [this] {
        if (model_->deletingSeries()) askDeleteSeries();
    });
    retranslate();
    refresh();
}

void ListContentsView::refresh() {
    list_->setVisible(!model_->isEmpty());
    empty_->setVisible(model_->isEmpty());
}

void ListContentsView::askDeleteSeries() {
    QMessageBox box(QMessageBox::Warning, localized("Удалить все повторы?"), localized("Удалить все повторы?"),
                    QMessageBox::NoButton, this);
    box.setWindowModality(Qt::WindowModal);
    QPushButton* remove = box.addButton(localized("Удалить все повторы"), QMessageBox::DestructiveRole);
    box.addButton(localized("Отмена"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() == remove) {
        model_->confirmDeleteSeries();
    } else {
        model_->cancelDeleteSeries();
    }
}

void ListContentsView::retranslate() {
    title_->setText(model_->title());
    empty_->setText(model_->emptyText());
    back_->setToolTip(localized("Списки"));
    back_->setAccessibleName(localized("Списки"));
    newEntry_->setToolTip(localized("Новая запись"));
    newEntry_->setAccessibleName(localized("Новая запись"));
    if (newEntry_->icon().isNull()) newEntry_->setText(QStringLiteral("+"));
    if (back_->icon().isNull()) back_->setText(QStringLiteral("‹"));
}

void ListContentsView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void ListContentsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->start();
}

void ListContentsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
}

}  // namespace tavlin
