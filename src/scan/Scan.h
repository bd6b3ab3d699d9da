#pragma once

// The scanning library in one include: a folder or a disc image into a ScanSink.
#include "FolderScanner.h"
#include "ImageReaderChild.h"
#include "ImageScanner.h"
#include "ReadAhead.h"
#include "ScanCancelled.h"
#include "ScanSink.h"
#include "ScanSummary.h"
#include "ScannedEntry.h"
