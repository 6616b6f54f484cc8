/** The working screen of "/fill"; its views arrive with the fill flow. */
export function FillScreen() {
  return null;
}
