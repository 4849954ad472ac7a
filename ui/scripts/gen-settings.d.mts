/** Each generated file's path with the text it must hold. */
export function outputs(): [string, string][];
