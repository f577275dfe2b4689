// Shared by the files of low.
