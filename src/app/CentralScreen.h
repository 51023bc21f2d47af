#pragma once

class ProjectStore;

// Which screen the main window's central area shows, from the selection: a
// transcribed item is in the editor while it is ready, and while a re-run of
// it (a retranscription, a speaker detection) waits behind other jobs.
enum class CentralScreen { Welcome, Project, Editor, Processing };

CentralScreen centralScreen(const ProjectStore &store);
