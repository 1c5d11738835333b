// Joining a file name to a folder of the media code: with a backslash when the folder's text uses
// backslashes last (a Windows path), else with a forward slash.

export function joinCachePath(folder: string, name: string): string {
  const separator = folder.lastIndexOf('\\') > folder.lastIndexOf('/') ? '\\' : '/';
  return folder.endsWith(separator) ? folder + name : folder + separator + name;
}
