#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class TransparentToolButton;

// The content of a flyout: a title, a text, an optional picture shown at the
// view's width and an optional close button. viewLayout is the row holding the
// texts and the close button; widgetLayout takes extra widgets below the texts.
class FlyoutView : public QWidget
{
    Q_OBJECT

public:
    FlyoutView(const QString &title, const QString &content, const QPixmap &image = {}, bool isClosable = false,
               QWidget *parent = nullptr);

    QHBoxLayout *viewLayout() const { return m_viewLayout; }
    QVBoxLayout *widgetLayout() const { return m_widgetLayout; }
    void addWidget(QWidget *widget, int stretch = 0, Qt::Alignment alignment = {});
    // Scales the picture to the current width; also runs on every resize.
    void updateImage();
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *contentLabel() const { return m_contentLabel; }
    TransparentToolButton *closeButton() const { return m_closeButton; }

Q_SIGNALS:
    void closed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QVBoxLayout *m_layout;
    QHBoxLayout *m_viewLayout;
    QVBoxLayout *m_widgetLayout;
    QLabel *m_titleLabel;
    QLabel *m_contentLabel;
    QLabel *m_imageLabel;
    TransparentToolButton *m_closeButton;
    QPixmap m_image;
};
