#ifndef OSTREL_ADMINTOOL_IMPORTPLAN_H
#define OSTREL_ADMINTOOL_IMPORTPLAN_H

#include <QHash>
#include <QString>
#include <QVariant>
#include <vector>

// The rights rows an import writes, worked out from the owners (profiles
// and users) and items of the store and of the files, the rights the store
// holds and the rights rows of the files. Owners and items are numbered in
// the order they are added, and every right is one byte per owner and
// item, so that the plan of a site with a million rights rows fits in a
// few megabytes.
//
// The rows of the rights file come first, in its order, so that an export
// read into an empty store gets its rows in the same order. Then every new
// owner gets a row for every item and every owner one for every new item:
// not authorized, but a new user the file gives no rows gets its profile's
// rights, as the new-user dialog gives them. A row that would store the
// right the owner already holds is left out.
class TImportPlan
{
public:
    // A right as the AUTHORIZED column holds it, or no row at all.
    enum Value : qint8 { NoRow = -1, Refused = 0, Granted = 1, Empty = 2 };
    static Value valueOf(const QVariant &authorized);
    static QVariant authorized(Value value);

    struct Owner {
        bool user = false;
        QString name;
        bool isNew = false;
        int id = 0;       // identifier in the store (0 until a new one is stored)
        int profile = -1; // a new user's profile, as an owner number
    };
    struct Item {
        QString name;
        bool isNew = false;
        int id = 0;
    };
    // A rights row to write: a new row, or the owner's first row for the
    // item when it has one.
    struct Row {
        int owner;
        int item;
        Value value;
        bool exists;
    };

    // Profiles are added before users, those of the store before new ones,
    // each in the order the changes should be listed.
    int addOwner(bool user, const QString &name, bool isNew, int id);
    int addItem(const QString &name, bool isNew, int id);
    void setProfile(int user, int profile);
    // Owner or item by name; -1 when there is none (the first one added
    // wins).
    int ownerByName(bool user, const QString &name) const;
    int itemByName(const QString &name) const;
    int ownerById(bool user, int id) const;
    int itemById(int id) const;

    // A right the store holds. Only an owner's first row for an item
    // decides; later ones are ignored.
    void addStoredRight(int owner, int item, Value value);
    // A rights row of the file. False when the file gave the pair already.
    bool addFileRight(int owner, int item, Value value);

    // Works out rows() and changedItems() from what was added.
    void plan();
    const std::vector<Row> &rows() const { return m_rows; }
    // Items whose right plan() changes for an owner: the rows of the file
    // that change a right, and every row of a new owner.
    int changedItems(int owner) const { return m_changed.at(size_t(owner)); }

    const std::vector<Owner> &owners() const { return m_owners; }
    const std::vector<Item> &items() const { return m_items; }
    Owner &owner(int index) { return m_owners.at(size_t(index)); }
    Item &item(int index) { return m_items.at(size_t(index)); }

private:
    Value cell(int owner, int item) const;
    void setCell(int owner, int item, Value value);
    void write(int owner, int item, Value value, bool counts);

    std::vector<Owner> m_owners;
    std::vector<Item> m_items;
    QHash<QString, int> m_profileByName, m_userByName, m_itemByName;
    QHash<int, int> m_profileById, m_userById, m_itemById;
    // Rights by owner and item: the store's until plan(), then as they
    // will be after the import. An owner's row is made when first needed.
    std::vector<std::vector<Value>> m_cells;
    struct FileRight {
        int owner;
        int item;
        Value value;
    };
    std::vector<FileRight> m_fileRights;
    std::vector<std::vector<bool>> m_inFile;
    std::vector<Row> m_rows;
    std::vector<int> m_changed;
};

#endif
