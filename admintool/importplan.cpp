/*
 * Keeps one right per owner and item in a grid, and turns stored rights, file rights and new
 * owners or items into the list of rows to write. Owners and items are added first, then the
 * rights through addStoredRight() and addFileRight(), and plan() comes last: it finds the store's
 * state in the grid and leaves the state after the import. The name and id hashes hold positions
 * in the vectors, which stay good as more are added.
 */
#include "admintool/importplan.h"

TImportPlan::Value TImportPlan::valueOf(const QVariant &authorized)
{
    // A NULL in the column is kept apart from false: it becomes Empty, which authorized() turns
    // back into a null QVariant.
    if (!authorized.isValid() || authorized.isNull())
        return Empty;
    return authorized.toBool() ? Granted : Refused;
}

QVariant TImportPlan::authorized(Value value)
{
    switch (value) {
    case Refused:
        return false;
    case Granted:
        return true;
    case Empty:
    case NoRow:
        break;
    }
    return QVariant();
}

int TImportPlan::addOwner(bool user, const QString &name, bool isNew, int id)
{
    const int index = int(m_owners.size());
    m_owners.push_back({user, name, isNew, id, -1});
    m_cells.emplace_back();
    m_inFile.emplace_back();
    QHash<QString, int> &byName = user ? m_userByName : m_profileByName;
    if (!byName.contains(name))
        byName.insert(name, index);
    QHash<int, int> &byId = user ? m_userById : m_profileById;
    // New owners stay out of the id lookup: they have no identifier of their own yet, and several
    // would share 0.
    if (!isNew && !byId.contains(id))
        byId.insert(id, index);
    return index;
}

int TImportPlan::addItem(const QString &name, bool isNew, int id)
{
    const int index = int(m_items.size());
    m_items.push_back({name, isNew, id});
    if (!m_itemByName.contains(name))
        m_itemByName.insert(name, index);
    if (!isNew && !m_itemById.contains(id))
        m_itemById.insert(id, index);
    return index;
}

void TImportPlan::setProfile(int user, int profile)
{
    owner(user).profile = profile;
}

int TImportPlan::ownerByName(bool user, const QString &name) const
{
    return (user ? m_userByName : m_profileByName).value(name, -1);
}

int TImportPlan::itemByName(const QString &name) const
{
    return m_itemByName.value(name, -1);
}

int TImportPlan::ownerById(bool user, int id) const
{
    return (user ? m_userById : m_profileById).value(id, -1);
}

int TImportPlan::itemById(int id) const
{
    return m_itemById.value(id, -1);
}

TImportPlan::Value TImportPlan::cell(int owner, int item) const
{
    const std::vector<Value> &row = m_cells.at(size_t(owner));
    return row.empty() ? NoRow : row.at(size_t(item));
}

void TImportPlan::setCell(int owner, int item, Value value)
{
    std::vector<Value> &row = m_cells.at(size_t(owner));
    // The row takes its width from the items known now and does not grow, so every item must be
    // added before the first right; at() would throw for a later one.
    if (row.empty())
        row.assign(m_items.size(), NoRow);
    row.at(size_t(item)) = value;
}

void TImportPlan::addStoredRight(int owner, int item, Value value)
{
    if (cell(owner, item) == NoRow)
        setCell(owner, item, value);
}

bool TImportPlan::addFileRight(int owner, int item, Value value)
{
    // Kept apart from the grid, since a pair may have a stored right as well. plan() reads an
    // empty row here as an owner the file gives no rights.
    std::vector<bool> &seen = m_inFile.at(size_t(owner));
    if (seen.empty())
        seen.assign(m_items.size(), false);
    if (seen.at(size_t(item)))
        return false;
    seen.at(size_t(item)) = true;
    m_fileRights.push_back({owner, item, value});
    return true;
}

// A row of the file meets the store's right (the pair is given once, so
// the cell still holds what the store has); a row added for a missing
// pair never finds one.
void TImportPlan::write(int owner, int item, Value value, bool counts)
{
    const Value held = cell(owner, item);
    const bool exists = held != NoRow;
    if (exists && held == value)
        return;
    m_rows.push_back({owner, item, value, exists});
    setCell(owner, item, value);
    if (counts)
        ++m_changed.at(size_t(owner));
}

void TImportPlan::plan()
{
    m_rows.clear();
    m_changed.assign(m_owners.size(), 0);
    for (const FileRight &r : m_fileRights)
        write(r.owner, r.item, r.value, true);
    // Profiles come before users, so a new user copies its profile's
    // rights as they are once the profile has every row.
    const int itemCount = int(m_items.size());
    for (int o = 0; o < int(m_owners.size()); ++o) {
        const Owner &owner = m_owners.at(size_t(o));
        const bool fromProfile = owner.user && owner.isNew && owner.profile >= 0 && m_inFile.at(size_t(o)).empty();
        for (int i = 0; i < itemCount; ++i) {
            // With two stored items and one new one, a stored owner without file rows gets one row
            // here, a new owner three.
            if (!(owner.isNew || m_items.at(size_t(i)).isNew) || cell(o, i) != NoRow)
                continue;
            // A profile without a row for the item gives an empty right, as
            // the dialog's copy does.
            Value value = Refused;
            if (fromProfile) {
                value = cell(owner.profile, i);
                if (value == NoRow)
                    value = Empty;
            }
            // A stored owner's row for a new item is written but not counted as a change.
            write(o, i, value, owner.isNew);
        }
    }
    // The file rights are used up here, so plan() is called once, after everything is added.
    m_fileRights.clear();
    m_fileRights.shrink_to_fit();
}
