// The two shared data folders under the documents folder shared by all users
// ($TKMOBIL_SHARED_DOCUMENTS when set, else the user's documents folder). Both results
// end with a separator.
#pragma once

#include <QString>

QString sharedDocumentsFolder();
// ".../TKMobil Rarevavuzuve/FWUpdate/"; never created.
QString firmwareUpdatesFolder();
// ".../TKMobil Rarevavuzuve/TransmitterLists/"; created with all missing parents.
QString transmitterListsFileFolder();
// ".../TKMobil Rarevavuzuve/Logs/", where each firmware update leaves its log; created by
// the log's writer.
QString updateLogsFolder();
