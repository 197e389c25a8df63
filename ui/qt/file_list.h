#pragma once

#include <QComboBox>

// The package's files as a drop-down list. Its open list is as wide as the longest name, up to the
// screen, so that two long names never look alike; closed, a name too long for it is cut in its
// middle with "…", and the whole name is its tooltip, as with the labels.
class FileList : public QComboBox {
    Q_OBJECT

public:
    explicit FileList(QWidget* parent = nullptr);

    void addName(const QString& name);
    // What the closed list shows of the chosen name.
    QString closedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect fieldRect() const;
    void fitListWidth();

    // The widest name so far, in the open list's font: each name is measured once, as it comes,
    // so that a package of thousands of files is listed in time that grows with their number.
    int longestName_ = 0;
};
