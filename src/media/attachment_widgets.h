#pragma once

#include "media/transcript.h"

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <optional>

class QPushButton;

namespace tavlin {

// The view kit's symbols, rendered once per name, size and colour (a section shows the same few symbols in every
// row). GUI thread.
QPixmap cachedSymbol(const QString& name, int side, const QColor& tint, qreal devicePixelRatio);
QIcon cachedSymbolIcon(const QString& name, const QColor& tint);

// The line for a file that is not on this device yet: a cloud symbol, why, and "Повторить".
class FileUnavailableLine : public QWidget {
    Q_OBJECT
public:
    explicit FileUnavailableLine(QWidget* parent = nullptr);
    void setOffline(bool offline);
    bool offline() const { return offline_; }
    QString text() const;

Q_SIGNALS:
    void retry();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    bool offline_ = false;
    QLabel* icon_;
    QLabel* text_;
    QPushButton* retry_;
};

// Why a voice note has no transcript, with "Расшифровать ещё раз" unless the language has no recogniser here;
// shows nothing while a transcription runs.
class TranscriptMissingView : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptMissingView(QWidget* parent = nullptr);
    void set(std::optional<TranscriptIssue> issue, bool busy);
    QString text() const;

Q_SIGNALS:
    void retry();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    std::optional<TranscriptIssue> issue_;
    bool busy_ = false;
    QLabel* text_;
    QPushButton* retry_;
};

// A square photo thumbnail with rounded corners: the "photo" symbol on a faint fill until the image, decoded
// off the GUI thread at three pixels per point of its side, arrives. A file that is missing or no image keeps
// the symbol. Clickable. Its "loading" property holds while the image is being decoded.
class AttachmentThumbnail : public QToolButton {
    Q_OBJECT
public:
    AttachmentThumbnail(QString path, int side, QWidget* parent = nullptr);
    bool hasImage() const { return !image_.isNull(); }
    QSize sizeHint() const override { return {side_, side_}; }

Q_SIGNALS:
    void decoded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString path_;
    int side_;
    QImage image_;
};

// A thin rounded bar: a track in the outline colour of controls and, a gap apart, the filled part in the selection
// colour (the player's progress, the recorder's level). Painted, so it needs no style sheet.
class ThinBar : public QWidget {
    Q_OBJECT
public:
    explicit ThinBar(QWidget* parent = nullptr);
    void setValue(double fraction);  // 0...1
    double value() const { return value_; }
    void setFill(const QColor& colour);
    QSize sizeHint() const override { return {80, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_ = 0;
    QColor fill_;
};

// The file's "doc" symbol, its name (middle left out when long, at most three lines) and its size.
class FileAttachmentLabel : public QWidget {
    Q_OBJECT
public:
    FileAttachmentLabel(const QString& filename, qint64 size, QWidget* parent = nullptr);
    // The size as the file managers show it, in the chosen language ("1.2 MB").
    static QString sizeText(qint64 size);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString filename_;
    QLabel* name_;
};

}  // namespace tavlin
