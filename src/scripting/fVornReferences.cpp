// The references dialog: levels per library, ticks, and the changes OK applies.
#include "scripting/fVornReferences.h"
#include "database/VornMessages.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/SystemInfo.h"
#include "platform/data/Dataset.h"
#include "platform/data/Field.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace vorn;

// The level list's rows, in the dialog's order.
static const int kLevelRows[] = {rlNotUse, rlInternal, rlScript, rlComputer};

TfrmVornReferences::TfrmVornReferences(QWidget *owner, Dataset *script) : QDialog(owner), m_script(script)
{
    setObjectName(QStringLiteral("TfrmVornReferences"));
    setWindowTitle(QStringLiteral("Доступные библиотеки типов"));
    m_libs = new QListWidget(this);
    m_libs->setObjectName(QStringLiteral("RxCheckListBoxLib"));
    m_levels = new QListWidget(this);
    m_levels->setObjectName(QStringLiteral("RxCheckListBoxLevel"));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *right = new QVBoxLayout;
    right->addWidget(m_levels);
    right->addWidget(m_memo);
    auto *top = new QHBoxLayout;
    top->addWidget(m_libs, 2);
    top->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    resize(640, 400);

    for (int level : kLevelRows) {
        auto *item = new QListWidgetItem(ReferLevelCaption(level), m_levels);
        item->setCheckState(Qt::Unchecked);
        // "Not Use" and "Internal" follow from ticks and are never chosen
        if (level == rlNotUse || level == rlInternal)
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
    }

    const QString text = script->fieldValue(QStringLiteral("ScriptText")).toString();
    m_prefix = ScriptCommentPrefixById(script->fieldValue(QStringLiteral("IdScrEng")).toInt());
    m_status = ListRegisteredTypeLibs(m_entries, text, m_prefix);
    if (m_status != 0) {
        m_entries.clear();
        m_memo->setPlainText(QStringLiteral("Error: ") + QString::number(m_status));
        return;
    }
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const TReferTypeLibItem &a, const TReferTypeLibItem &b) {
        return a.Level != b.Level ? a.Level > b.Level : a.Name < b.Name;
    });
    m_filling = true;
    for (const TReferTypeLibItem &e : std::as_const(m_entries)) {
        auto *item = new QListWidgetItem(QStringLiteral("%1 (ver.%2.%3)").arg(e.Name).arg(e.Major).arg(e.Minor), m_libs);
        item->setCheckState(e.Level >= rlComputer ? Qt::Checked : Qt::Unchecked);
        if (e.Level == rlInternal)
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    m_filling = false;
    connect(m_libs, &QListWidget::currentRowChanged, this, &TfrmVornReferences::SelectEntry);
    connect(m_libs, &QListWidget::itemChanged, this, &TfrmVornReferences::entryChanged);
    connect(m_levels, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_filling && item->checkState() == Qt::Checked)
            ChooseLevel(kLevelRows[m_levels->row(item)]);
        else if (!m_filling)
            fillLevelList();   // a radio button is not unticked by clicking it
    });
    if (!m_entries.isEmpty())
        m_libs->setCurrentRow(0);
}

void TfrmVornReferences::fillLevelList()
{
    const int row = m_libs->currentRow();
    if (row < 0 || row >= m_entries.size())
        return;
    const TReferTypeLibItem &e = m_entries[row];
    m_filling = true;
    for (int i = 0; i < 4; ++i) {
        QListWidgetItem *item = m_levels->item(i);
        item->setCheckState(kLevelRows[i] == e.NewLevel ? Qt::Checked : Qt::Unchecked);
        if (kLevelRows[i] == rlScript || kLevelRows[i] == rlComputer) {
            const bool choosable = e.NewLevel == rlComputer || e.NewLevel == rlScript;
            item->setFlags(choosable ? item->flags() | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable
                                     : item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
        }
    }
    m_filling = false;
}

void TfrmVornReferences::SelectEntry(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    if (m_libs->currentRow() != row)
        m_libs->setCurrentRow(row);   // comes back here through the signal
    const TReferTypeLibItem &e = m_entries[row];
    m_memo->setPlainText(QStringLiteral("Path : ") + e.Path + QStringLiteral("\nGUID : ") + GuidToText(e.Guid)
                         + QStringLiteral("\nlcid : ") + QString::number(e.Lcid));
    fillLevelList();
}

void TfrmVornReferences::entryChanged(QListWidgetItem *item)
{
    if (m_filling)
        return;
    const int row = m_libs->row(item);
    TReferTypeLibItem &e = m_entries[row];
    if (m_libs->currentRow() != row)
        SelectEntry(row);
    const bool ticked = item->checkState() == Qt::Checked;
    if (e.Level == rlInternal) {
        // built in: stays ticked
        if (!ticked) {
            m_filling = true;
            item->setCheckState(Qt::Checked);
            m_filling = false;
        }
        return;
    }
    // unticked: not used; ticked: "Script" when the level list shows it, else "Computer"
    e.NewLevel = !ticked ? rlNotUse : (e.NewLevel == rlScript ? rlScript : rlComputer);
    fillLevelList();
}

void TfrmVornReferences::SetTicked(int row, bool ticked)
{
    SelectEntry(row);
    m_libs->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TfrmVornReferences::ChooseLevel(int level)
{
    const int row = m_libs->currentRow();
    if (row < 0 || row >= m_entries.size())
        return;
    TReferTypeLibItem &e = m_entries[row];
    if ((level == rlScript || level == rlComputer) && (e.NewLevel == rlComputer || e.NewLevel == rlScript))
        e.NewLevel = level;
    fillLevelList();
}

void TfrmVornReferences::accept()
{
    if (m_status == 0) {
        SettingsStore store(sysinfo::executableBaseName());
        Field *text = m_script->fieldByName(QStringLiteral("ScriptText"));
        auto write = [&](const QString &t) {
            const bool enter = m_script->state() != DatasetState::Edit && m_script->state() != DatasetState::Insert
                               && m_script->recordCount() > 0;
            if (enter)
                m_script->edit();
            text->setValue(t);
            if (enter)
                m_script->post();
        };
        ApplyReferenceLevels(m_entries, store, m_prefix, [&] { return text->value().toString(); }, write);
    }
    QDialog::accept();
}

bool ShowReferencesDialog(QWidget *owner, Dataset *script)
{
    TfrmVornReferences dlg(owner, script);
    return ExecDialog(&dlg) == QDialog::Accepted;
}
