/*
 * Replaces the default context menu of line edits and text edits across the application. One event
 * filter on qApp catches context menu events, finds the text box behind the receiving widget and
 * runs a menu built for that box. Since the menu is built anew for each request, its entries are
 * enabled from the box's state at that moment. Choosing an entry calls the matching edit function
 * on the box.
 */
#include "kit/widgets/text_edit_menu.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

// mimeData() can be null, which counts as no text.
bool clipboardHasText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// Opens the menu in place of Qt's for every text box that leaves its menu to the default.
class ContextMenuFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    // Sees the events of all objects in the application's main thread, so the cheap type test
    // comes first. Returning true consumes the event and keeps Qt's own menu from opening as well;
    // false lets it go on as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ContextMenu || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // A multi-line box receives the event on its viewport.
        QWidget *box = widget;
        // Comparing with viewport() matters: another child of a scroll area, such as a scroll
        // bar's container, must not be taken for the text box.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget());
            area && area->viewport() == widget)
            box = area;
        // A box with another policy, such as custom or no context menu, keeps its own behaviour.
        if (box->contextMenuPolicy() != Qt::DefaultContextMenu)
            return false;
        const QPoint at = static_cast<QContextMenuEvent *>(event)->globalPos();
        if (auto *line = qobject_cast<QLineEdit *>(box)) {
            TextEditMenu(line).exec(at);
            return true;
        }
        if (auto *text = qobject_cast<QTextEdit *>(box)) {
            TextEditMenu(text).exec(at);
            return true;
        }
        return false;
    }
};

} // namespace

void TextEditMenu::installOnApplication()
{
    // The QPointer turns null when the application deletes the filter, so a later application
    // object would get a new one. Repeated calls with a live filter do nothing, and a call before
    // the application exists installs nothing.
    static QPointer<ContextMenuFilter> filter;
    if (filter || !qApp)
        return;
    filter = new ContextMenuFilter(qApp);
    qApp->installEventFilter(filter);
}

// The tab character puts the key text into the menu's shortcut column.
void TextEditMenu::addEditAction(const QString &text, const QKeySequence &keys, bool enabled, std::function<void()> run)
{
    // The keys are shown, not bound: the box handles them itself.
    QAction *action = addAction(text + u'\t' + keys.toString(QKeySequence::NativeText));
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, std::move(run));
}

TextEditMenu::TextEditMenu(QLineEdit *edit) : AcrylicMenu(edit)
{
    const bool writable = !edit->isReadOnly();
    const bool selected = edit->hasSelectedText();
    // A password's text never leaves the box.
    const bool plain = edit->echoMode() == QLineEdit::Normal;
    addEditAction(u"撤销"_s, QKeySequence::Undo, writable && edit->isUndoAvailable(), [edit] { edit->undo(); });
    addEditAction(u"重做"_s, QKeySequence::Redo, writable && edit->isRedoAvailable(), [edit] { edit->redo(); });
    addSeparator();
    addEditAction(u"剪切"_s, QKeySequence::Cut, writable && selected && plain, [edit] { edit->cut(); });
    addEditAction(u"复制"_s, QKeySequence::Copy, selected && plain, [edit] { edit->copy(); });
    addEditAction(u"粘贴"_s, QKeySequence::Paste, writable && clipboardHasText(), [edit] { edit->paste(); });
    // Needs no plain echo mode, unlike cut and copy, since deleting puts nothing on the clipboard.
    addEditAction(u"删除"_s, QKeySequence::Delete, writable && selected, [edit] { edit->del(); });
    addSeparator();
    addEditAction(u"全选"_s, QKeySequence::SelectAll, !edit->text().isEmpty(), [edit] { edit->selectAll(); });
}

TextEditMenu::TextEditMenu(QTextEdit *edit) : AcrylicMenu(edit)
{
    const bool writable = !edit->isReadOnly();
    const bool selected = edit->textCursor().hasSelection();
    QTextDocument *document = edit->document();
    addEditAction(u"撤销"_s, QKeySequence::Undo, writable && document->isUndoAvailable(), [edit] { edit->undo(); });
    addEditAction(u"重做"_s, QKeySequence::Redo, writable && document->isRedoAvailable(), [edit] { edit->redo(); });
    addSeparator();
    addEditAction(u"剪切"_s, QKeySequence::Cut, writable && selected, [edit] { edit->cut(); });
    addEditAction(u"复制"_s, QKeySequence::Copy, selected, [edit] { edit->copy(); });
    addEditAction(u"粘贴"_s, QKeySequence::Paste, writable && edit->canPaste(), [edit] { edit->paste(); });
    // QTextEdit has no del(). textCursor() returns a copy, but that copy edits the same document,
    // so the removal takes effect without setting the cursor back.
    addEditAction(u"删除"_s, QKeySequence::Delete, writable && selected,
                  [edit] { edit->textCursor().removeSelectedText(); });
    addSeparator();
    addEditAction(u"全选"_s, QKeySequence::SelectAll, !document->isEmpty(), [edit] { edit->selectAll(); });
}
