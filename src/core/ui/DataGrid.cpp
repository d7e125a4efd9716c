// Placeholder until the grid lands.
#include "core/ui/DataGrid.h"

namespace htsys::ui {
class DataGrid::Private {};
DataGrid::DataGrid(QWidget *parent) : QTableView(parent), d(new Private) {}
DataGrid::~DataGrid() { delete d; }
} // namespace htsys::ui
