#include "timesheet/Timesheet.h"
