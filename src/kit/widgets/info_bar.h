#pragma once

#include <QFrame>
#include <QTimer>

class QBoxLayout;
class QLabel;
class QVBoxLayout;
class TransparentToolButton;

enum class InfoBarIcon { Information, Success, Warning, Error };

// Where an info bar appears in its parent. Default is the kit's usual place
// (top right). None leaves the placement to the caller.
enum class InfoBarPosition { Top, TopRight, BottomRight, Bottom, TopLeft, BottomLeft, Default, None };

// A transient notification in a widget: a severity icon, a title and a text,
// laid out in a row or stacked, with an optional close button. It slides in,
// stays for its duration (-1: until closed) and fades out; bars at the same
// place in the same parent stack without overlapping.
class InfoBar : public QFrame
{
    Q_OBJECT

public:
    InfoBar(InfoBarIcon icon, const QString &title, const QString &content,
            Qt::Orientation orientation = Qt::Horizontal, bool isClosable = true, int duration = 1000,
            InfoBarPosition position = InfoBarPosition::Default, QWidget *parent = nullptr);

    // Build and show a bar in parent.
    static InfoBar *create(InfoBarIcon icon, const QString &title, const QString &content, Qt::Orientation orientation,
                           bool isClosable, int duration, InfoBarPosition position, QWidget *parent);
    static InfoBar *info(const QString &title, const QString &content, Qt::Orientation orientation = Qt::Horizontal,
                         bool isClosable = true, int duration = 1000,
                         InfoBarPosition position = InfoBarPosition::Default, QWidget *parent = nullptr);
    static InfoBar *success(const QString &title, const QString &content, Qt::Orientation orientation = Qt::Horizontal,
                            bool isClosable = true, int duration = 1000,
                            InfoBarPosition position = InfoBarPosition::Default, QWidget *parent = nullptr);
    static InfoBar *warning(const QString &title, const QString &content, Qt::Orientation orientation = Qt::Horizontal,
                            bool isClosable = true, int duration = 1000,
                            InfoBarPosition position = InfoBarPosition::Default, QWidget *parent = nullptr);
    static InfoBar *error(const QString &title, const QString &content, Qt::Orientation orientation = Qt::Horizontal,
                          bool isClosable = true, int duration = -1,
                          InfoBarPosition position = InfoBarPosition::Default, QWidget *parent = nullptr);

    // Places an extra widget (a button, a link) after the texts.
    void addWidget(QWidget *widget);

    InfoBarIcon icon() const { return m_icon; }
    QString title() const { return m_title; }
    QString content() const { return m_content; }
    Qt::Orientation orientation() const { return m_orientation; }
    int duration() const { return m_duration; }
    InfoBarPosition position() const { return m_position; }
    bool isClosable() const { return m_closable; }
    TransparentToolButton *closeButton() const { return m_closeButton; }

    // Fades out, then closes and deletes the bar.
    void fadeOut();

    // Breaks text into lines of at most maxWidth pixels, at blanks where possible.
    static QString wrapText(const QString &text, const QFontMetrics &metrics, int maxWidth);

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void connectSignalToSlot();
    void setUpLayout();

    InfoBarIcon m_icon;
    QString m_title;
    QString m_content;
    Qt::Orientation m_orientation;
    bool m_closable;
    int m_duration;
    InfoBarPosition m_position;
    QLabel *m_titleLabel;
    QLabel *m_contentLabel;
    TransparentToolButton *m_closeButton;
    QBoxLayout *m_textLayout = nullptr;
    QBoxLayout *m_widgetLayout = nullptr;
    QTimer m_durationTimer;
    bool m_shownOnce = false;
    bool m_fading = false;
    bool m_closedEmitted = false;
};
