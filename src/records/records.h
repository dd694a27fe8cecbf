#pragma once

// Every record type of the domain, for code that handles them all (the store, the change ledger).
#include "records/alert_ack.h"
#include "records/attachment.h"
#include "records/day_note.h"
#include "records/day_off.h"
#include "records/habit.h"
#include "records/habit_log.h"
#include "records/habit_stage.h"
#include "records/habit_task.h"
#include "records/item.h"
#include "records/occurrence_exception.h"
#include "records/reminder.h"
#include "records/reminder_alert_status.h"
#include "records/setting.h"
#include "records/subtask.h"
#include "records/tavlin_list.h"
#include "records/trigger_reminder.h"
