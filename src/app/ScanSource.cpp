#include "ScanSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace albarium {

namespace {

QString pick(QWidget* parent, bool image)
{
    QFileDialog dialog(
        parent,
        image ? QCoreApplication::translate("ScanSource", "Образ диска для сканирования")
              : QCoreApplication::translate("ScanSource", "Папка или диск для сканирования"),
        QDir::homePath());
    dialog.setObjectName(QStringLiteral("ScanSourceDialog"));
    dialog.setOptions(QFileDialog::DontUseNativeDialog |
                      (image ? QFileDialog::Options() : QFileDialog::ShowDirsOnly));
    if (image) {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(
            {QCoreApplication::translate("ScanSource", "Образы дисков (*.iso *.ISO)"),
             QCoreApplication::translate("ScanSource", "Все файлы (*)")});
    } else {
        dialog.setFileMode(QFileDialog::Directory);
    }
    dialog.setLabelText(QFileDialog::Accept,
                        QCoreApplication::translate("ScanSource", "Сканировать"));
    dialog.setLabelText(QFileDialog::Reject, QCoreApplication::translate("ScanSource", "Отмена"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString ScanSource::ask(QWidget* parent)
{
    QMessageBox question(parent);
    question.setObjectName(QStringLiteral("ScanSourceQuestion"));
    question.setWindowTitle(QCoreApplication::translate("ScanSource", "Сканировать диск"));
    question.setIcon(QMessageBox::Question);
    question.setText(QCoreApplication::translate(
        "ScanSource", "Что сканировать: папку (вставленный диск, флешку, любую "
                      "папку) или образ диска?"));
    QPushButton* folder = question.addButton(QCoreApplication::translate("ScanSource", "&Папка…"),
                                             QMessageBox::AcceptRole);
    folder->setObjectName(QStringLiteral("btnFolder"));
    QPushButton* image = question.addButton(
        QCoreApplication::translate("ScanSource", "&Образ диска…"), QMessageBox::AcceptRole);
    image->setObjectName(QStringLiteral("btnImage"));
    QPushButton* cancel = question.addButton(QCoreApplication::translate("ScanSource", "Отмена"),
                                             QMessageBox::RejectRole);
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
