#include "ScanSource.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace albarium {

namespace {

QString pick(QWidget* parent, bool image)
{
    QFileDialog dialog(parent,
                       image ? QStringLiteral("Образ диска для сканирования")
                             : QStringLiteral("Папка или диск для сканирования"),
                       QDir::homePath());
    dialog.setObjectName(QStringLiteral("ScanSourceDialog"));
    dialog.setOptions(QFileDialog::DontUseNativeDialog |
                      (image ? QFileDialog::Options() : QFileDialog::ShowDirsOnly));
    if (image) {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(
            {QStringLiteral("Образы дисков (*.iso *.ISO)"), QStringLiteral("Все файлы (*)")});
    } else {
        dialog.setFileMode(QFileDialog::Directory);
    }
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Сканировать"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString ScanSource::ask(QWidget* parent)
{
    QMessageBox question(parent);
    question.setObjectName(QStringLiteral("ScanSourceQuestion"));
    question.setWindowTitle(QStringLiteral("Сканировать диск"));
    question.setIcon(QMessageBox::Question);
    question.setText(QStringLiteral("Что сканировать: папку (вставленный диск, флешку, любую "
                                    "папку) или образ диска?"));
    QPushButton* folder = question.addButton(QStringLiteral("&Папка…"), QMessageBox::AcceptRole);
    folder->setObjectName(QStringLiteral("btnFolder"));
    QPushButton* image =
        question.addButton(QStringLiteral("&Образ диска…"), QMessageBox::AcceptRole);
    image->setObjectName(QStringLiteral("btnImage"));
    QPushButton* cancel = question.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    question.setDefaultButton(folder);
    question.setEscapeButton(cancel);
    question.exec();
    if (question.clickedButton() == folder)
        return pick(parent, false);
    if (question.clickedButton() == image)
        return pick(parent, true);
    return {};
}

} // namespace albarium
