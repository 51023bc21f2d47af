#pragma once

class ProjectStore;

// Which screen the main window's central area shows, from the selection.
enum class CentralScreen { Welcome, Project, Editor, Processing };

CentralScreen centralScreen(const ProjectStore &store);
