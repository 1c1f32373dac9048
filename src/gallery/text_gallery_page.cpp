/*
 * Shows the gallery's display widgets: text labels, pictures, a table and progress bars. Each
 * block fills a container, or the table itself, and hands it to addExample, so the blocks appear
 * in the order they are written. The picture is painted at run time by samplePicture, which spares
 * the page an image file. All content is fixed in the constructor and nothing updates it later.
 */
#include "gallery/text_gallery_page.h"

#include "kit/fluent_colors.h"
#include "kit/fluent_icon.h"
#include "kit/widgets/body_label.h"
#include "kit/widgets/caption_label.h"
#include "kit/widgets/image_label.h"
#include "kit/widgets/progress_bar.h"
#include "kit/widgets/strong_body_label.h"
#include "kit/widgets/subtitle_label.h"
#include "kit/widgets/table_widget.h"
#include "kit/widgets/title_label.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A stand-in picture: accent disc with a download arrow.
QImage samplePicture()
{
    // Premultiplied ARGB is the alpha format QPainter draws to fastest.
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without the fill, the area outside the rounded shape
    // would hold garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0x78, 0xD4));
    // Centred by its numbers: 16 + 224 = 240 leaves 16 of the 256 on the far side. The icon's 64 +
    // 128 = 192 leaves 64 in the same way.
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 48, 48);
    drawFluentIcon(&p, FluentIcon::Download, QRectF(64, 64, 128, 128), Qt::white);
    return image;
}

} // namespace

TextGalleryPage::TextGalleryPage(QWidget *parent) : GalleryPage(u"文本与数据"_s, u"textPage"_s, parent)
{
    auto *labels = new QWidget;
    auto *labelLayout = new QVBoxLayout(labels);
    labelLayout->setSpacing(4);
    labelLayout->addWidget(new TitleLabel(u"标题 Title 正在初始化任务..."_s));
    labelLayout->addWidget(new SubtitleLabel(u"副标题 Subtitle 新建任务"_s));
    labelLayout->addWidget(new StrongBodyLabel(u"强调正文 Body strong 下载相关设置"_s));
    labelLayout->addWidget(new BodyLabel(u"正文 Body 若任务初始化过久，请检查网络连接后重试."_s));
    auto *caption = new CaptionLabel(u"说明 Caption 1.50 MB/s · 12.00 MB/1.00 GB · 62:05"_s);
    caption->setColorToken(FluentColor::TextFillColorSecondary);
    labelLayout->addWidget(caption);
    auto *disabledLabel = new BodyLabel(u"已禁用的文本"_s);
    disabledLabel->setEnabled(false);
    labelLayout->addWidget(disabledLabel);
    addExample(u"标签"_s, labels);

    auto *pictures = new QWidget;
    auto *pictureLayout = new QHBoxLayout(pictures);
    auto *logo = new ImageLabel(samplePicture());
    logo->setFixedSize(91, 91);
    // Shrinks the 256 pixel picture to the label's 91 by 91. Both are square, so nothing is
    // distorted.
    logo->setScaledContents(true);
    auto *rounded = new ImageLabel(samplePicture());
    rounded->setFixedSize(48, 48);
    rounded->setBorderRadius(8);
    pictureLayout->addWidget(logo);
    pictureLayout->addWidget(rounded);
    pictureLayout->addStretch(1);
    addExample(u"图片标签"_s, pictures);

    auto *table = new TableWidget(4, 2);
    table->setHorizontalHeaderLabels({u"文件名"_s, u"大小"_s});
    table->verticalHeader()->hide();
    // names and sizes are read by the same index and must have equal length, at most the table's 4
    // rows, because setItem does not add rows. The second name is long on purpose to show how text
    // is shortened, and the last row is blank.
    const QStringList names{u"Orbalin-3.4.2-x64-setup.exe"_s, u"开始下载的一个非常非常长的文件名称用于检查省略.zip"_s,
                            u"debian-12.iso"_s, u""_s};
    const QStringList sizes{u"38.21 MB"_s, u"1.00 GB"_s, u"628.00 MB"_s, u""_s};
    for (int r = 0; r < names.size(); ++r) {
        table->setItem(r, 0, new QTableWidgetItem(names.at(r)));
        auto *size = new QTableWidgetItem(sizes.at(r));
        // Replaces the default flags, so the size cell can be neither selected nor edited, unlike
        // the name cell beside it.
        size->setFlags(Qt::ItemIsEnabled);
        table->setItem(r, 1, size);
    }
    // The size column fits its text and the name column takes whatever width is left.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->setFixedHeight(190);
    table->selectRow(0);
    addExample(u"表格"_s, table);

    auto *bars = new QWidget;
    auto *barLayout = new QVBoxLayout(bars);
    barLayout->setSpacing(16);
    auto *blocks = new QHBoxLayout;
    blocks->setSpacing(0);
    // Eight bars with no spacing between them read as one segmented bar. The lambda is called on
    // the spot, once per value, and returns a new bar that the layout then hands to its parent
    // widget.
    for (int value : {100, 100, 72, 40, 15, 0, 0, 3})
        blocks->addWidget([value] {
            auto *bar = new ProgressBar;
            bar->setValue(value);
            return bar;
        }());
    barLayout->addLayout(blocks);
    auto *single = new ProgressBar;
    single->setValue(62);
    barLayout->addWidget(single);
    auto *paused = new ProgressBar;
    paused->setValue(45);
    paused->setPaused(true);
    barLayout->addWidget(paused);
    auto *error = new ProgressBar;
    error->setValue(80);
    error->setError(true);
    barLayout->addWidget(error);
    addExample(u"进度条 (分段 / 运行 / 暂停 / 错误)"_s, bars);
}
