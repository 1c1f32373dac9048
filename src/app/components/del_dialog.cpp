/*
 * Adds an unchecked check box below the question; the caller reads its state after the dialog has
 * been accepted.
 */
#include "app/components/del_dialog.h"

#include "kit/widgets/check_box.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DelDialog::DelDialog(QWidget *parent)
    : MessageBox(u"删除下载任务"_s, u"确定要删除下载任务吗？"_s, parent), checkBox(new CheckBox(u"彻底删除"_s, widget))
{
    setObjectName(u"DelDialog"_s);
    checkBox->setChecked(false);
    textLayout()->addWidget(checkBox, 0, Qt::AlignTop);
}
