#pragma once

#include "core/FavoritePlaylist.h"
#include "preferences/FormParts.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace pellora {

// One record of the music library: name, source and link, written back at every keystroke and
// pick.
class MusicLibraryRow : public QWidget {
    Q_OBJECT
public:
    explicit MusicLibraryRow(const FavoritePlaylist& record, QWidget* parent = nullptr);

    // Shows the record as it is now, leaving fields that already say the same alone.
    void display(const FavoritePlaylist& record);
    QLineEdit* nameField() const { return m_name; }
    QComboBox* sourcePicker() const { return m_source; }
    QLineEdit* linkField() const { return m_link; }

    static QString placeholder(FavoritePlaylist::Source source);

private:
    // Writes the record, changed by `edit`, back into the library.
    void write(const std::function<void(FavoritePlaylist&)>& edit);

    QUuid m_id;
    QLineEdit* m_name;
    QComboBox* m_source;
    QLineEdit* m_link;
};

// "Music library": the records of the notch's library and "Add record".
class MusicLibrarySection : public form::FormSection {
    Q_OBJECT
public:
    explicit MusicLibrarySection(QWidget* parent = nullptr);

    QPushButton* addButton() const { return m_add; }
    std::vector<MusicLibraryRow*> recordRows() const;

private:
    void refresh();

    form::RowStack* m_list;
    std::map<QUuid, QPointer<MusicLibraryRow>> m_rows;
    QPushButton* m_add;
};

}  // namespace pellora
