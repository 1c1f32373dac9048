/*
 * Adds the task's name and an unchecked box for deleting the files under the question of the
 * standard message box.
 */
#include "gui/dialogs/del_dialog.h"

#include "kit/widgets/check_box.h"
#include "kit/widgets/strong_body_label.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DelDialog::DelDialog(QWidget *parent, const QString &taskName)
    : MessageBox(u"删除下载任务"_s, u"确定要删除下载任务吗？"_s, parent),
      nameLabel(new StrongBodyLabel(widget)),
      checkBox(new CheckBox(u"彻底删除"_s, widget))
{
    setObjectName(u"DelDialog"_s);
    // Measured with the label's own font, so nameWidth is a drawn width in pixels; a name that
    // fits stays whole.
    nameLabel->setText(nameLabel->fontMetrics().elidedText(taskName, Qt::ElideMiddle, nameWidth));
    nameLabel->setToolTip(taskName);
    nameLabel->setVisible(!taskName.isEmpty());
    checkBox->setChecked(false);
    textLayout()->addWidget(nameLabel, 0, Qt::AlignTop);
    textLayout()->addWidget(checkBox, 0, Qt::AlignTop);
}
